#pragma once

#include "Core/CAttrMap.h"
#include "Core/CStringList.h"
#include "Core/CTreeMap.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zem {

class CAppData;
class CErrorChain;
class CObject;

// What a control asks of a file dialog.
struct CFileDialogParams
{
	enum EMode : std::int32_t
	{
		kOpen = 0,
		kSave = 1,
		kFolder = 2,
	};

	std::int32_t mode = kOpen;
	CString folder = CString(".");        // initial folder; the remembered one replaces it
	CString fileName;                     // proposed name (save)
	CString defaultExtension;             // appended to a chosen name without extension
	CTreeMap<CString, CString> filters;   // extension without dot -> description
	bool multipleSelection = false;       // open: several files
	CString resultEvent;                  // raised with the result on behalf of the owner
	CAttrMap resultParams;                // copied into the result event's parameters
	CString folderStorageKey;             // where the folder is remembered; "/" first: global scope
};

// The file dialogs of the process. A request returns at once: the panel is a separate program
// (`zenity`, started from an argument list), its output is read on the main loop, and the
// chosen paths come back as the request's result event, raised on behalf of the asking view
// through the event bridges. The folder of a result can be remembered in application data.
// Main thread; the pending requests are guarded for lookups from anywhere.
class CFileDialog
{
public:
	CFileDialog() = default;
	virtual ~CFileDialog();
	CFileDialog(const CFileDialog&) = delete;
	CFileDialog& operator=(const CFileDialog&) = delete;

	// The dialog the editors use.
	static CFileDialog& shared();

	// Queues the dialog and starts its panel. Fails when the remembered folder cannot be read,
	// and, saying what to install, when no panel program could be started (the request is then
	// closed: no result follows); an invalid mode is logged and the request closed.
	[[nodiscard]] CErrorChain* showDialog(CObject& owner, const CFileDialogParams& params);
	// The panel of the request ended: exit status 0 with the chosen paths one a line, anything
	// else a cancel. Raises the result and closes the request.
	void finishPanel(std::int32_t number, int exitStatus, const std::string& output);
	// Raises the result event for the chosen paths (a folder followed by names for a multiple
	// selection); an empty list is a cancel. Then closes the request.
	void deliverResult(std::int32_t number, const CStringList& results);
	// Ends the panels of the editor whose event registry has this id (the editor closes).
	void cancelForRegistry(std::uint32_t registryId);

	int pendingCount() const;
	// The save name as offered to the panel: characters no file name may hold become blanks.
	static CString cleanSaveName(const CString& name);
	// The panel's printed paths (one a line) as a result list: the one path, or for a multiple
	// selection the folder of the first followed by each name. False when the output is no
	// list of paths (too long, too many, a NUL); results is then empty.
	static bool parsePanelOutput(const std::string& output, bool multiple, CStringList& results);
	// The panel's argument list for a request.
	static CStringList panelArguments(const CFileDialogParams& params);
	// The full path a result event names ("path" then "filename"); false when it names no file.
	static bool resultPath(CAttrMap& params, CString& path);

protected:
	// Starts the panel of the request and arranges finishPanel to run when it ends; the
	// panel's pid, or -1 when it could not start (the request then ends like a cancel).
	virtual pid_t startPanel(std::int32_t number, const CStringList& argv);
	// Stops a running panel.
	virtual void stopPanel(pid_t pid);
	// The application data of the global or the local scope; null when there is none.
	virtual CAppData* storageScope(bool global) const;

private:
	struct CState
	{
		CFileDialogParams params;
		CString ownerName;
		std::uint32_t registryId = 0;
		pid_t pid = -1;
		int outputFd = -1;
		std::string output;
		bool askingOverwrite = false; // the running panel asks whether to replace a file
		bool overwriteAllowed = false;
		CStringList chosen;           // the results waiting for that answer
	};

	[[nodiscard]] CErrorChain* readRememberedFolder(CFileDialogParams& params) const;
	void rememberFolder(const CFileDialogParams& params, const CString& path) const;
	void closeRequest(std::int32_t number);
	// Starts the panel with the arguments; false (request closed, logged) when it cannot run.
	bool runPanel(std::int32_t number, const CStringList& argv);
	// True when the result must wait for the answer to an overwrite question.
	bool askBeforeOverwrite(std::int32_t number, const CState& state, const CString& path, const CString& name,
		const CStringList& results);
	void reapPanels();
	// Stops the panel of a request taken out of the pending map.
	void stopRunningPanel(CState& state);
	static CErrorChain* onPanelOutput(void* context, std::uint64_t fd);

	mutable std::mutex m_lock;
	std::map<std::int32_t, CState> m_pending;
	std::int32_t m_counter = 0;
	std::vector<pid_t> m_unreaped;
};

} // namespace zem

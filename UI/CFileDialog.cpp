/*
 * Runs file choosers as a separate zenity process and turns the paths it prints into a result
 * event for the view that asked. showDialog files a request under a number, runPanel starts the
 * process, onPanelOutput gathers its output until the pipe ends, finishPanel interprets it, and
 * deliverResult raises the event and drops the request. A save whose completed name already exists
 * goes round again with a question panel under the same number. These steps share m_pending under
 * m_lock, which is released before a process is stopped or an event raised. finishPanel and
 * deliverResult do nothing once the number is gone.
 */
#include "UI/CFileDialog.h"

#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CEventRegistry.h"
#include "Core/CLogWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/CMainLoop.h"
#include "Platform/CProcessSpawner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>


namespace zem {

ZEM_ERROR_SOURCE("UI/CFileDialog");

namespace {

// Stored folders are written and read back under this same type code, so changing it affects
// folders remembered by earlier runs.
constexpr std::uint32_t kFolderTypeCode = typeCode("adat");
// A panel prints a few paths; more than this is not a panel's answer.
constexpr std::size_t kMaxPanelOutput = 1 << 20;
constexpr std::size_t kMaxPanelPaths = 4096;

std::string utf8(const CString& text)
{
	return CProcessSpawner::utf8Of(text);
}

CString fromUtf8(const std::string& text)
{
	return CProcessSpawner::fromUtf8(text);
}

// An entry of the same name is replaced, so a result value wins over one the caller put into
// resultParams.
void setString(CAttrMap& map, const char* name, const CString& text)
{
	map.findOrInsertCStr(name)->value.setFromString(text);
}

// The text after the last ".", empty without one.
std::string extensionOf(const std::string& name)
{
	const std::size_t dot = name.rfind('.');
	return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// An empty name stays empty, which keeps a folder result from gaining an extension. With "txt",
// "notes" becomes "notes.txt" while "notes.md" is left alone.
std::string withDefaultExtension(const std::string& name, const std::string& extension)
{
	if (name.empty() || extension.empty() || !extensionOf(name).empty())
		return name;
	return name + "." + extension;
}

// The scope's key: a leading "/" chooses the global scope and is not part of the key.
bool splitStorageKey(const CString& storageKey, CString& key)
{
	const std::string text = utf8(storageKey);
	const bool global = !text.empty() && text[0] == '/';
	key = fromUtf8(global ? text.substr(1) : text);
	return global;
}

} // namespace

CFileDialog::~CFileDialog()
{
	std::map<std::int32_t, CState> pending;
	{
		// The map is emptied under the lock and the panels are stopped after it is released, so no
		// request can be found any more while its process is being ended.
		std::lock_guard<std::mutex> guard(m_lock);
		pending.swap(m_pending);
	}
	for (auto& [number, state] : pending)
		stopRunningPanel(state);
}

// Works on a state already out of m_pending. The descriptor leaves the main loop before it is
// closed, because the system may hand the same number to the next file opened. Both fields are
// reset, so a second call does nothing.
void CFileDialog::stopRunningPanel(CState& state)
{
	if (state.outputFd >= 0)
	{
		if (CMainLoop* loop = CMainLoop::main())
			loop->unwatchDescriptor(state.outputFd);
		close(state.outputFd);
		state.outputFd = -1;
	}
	if (state.pid > 0)
		stopPanel(state.pid);
	state.pid = -1;
}

CFileDialog& CFileDialog::shared()
{
	static CFileDialog dialog;
	return dialog;
}

// Works on the UTF-8 bytes; the characters replaced are all ASCII, so no multi-byte character is
// split. "a/b?.txt" becomes "a b .txt".
CString CFileDialog::cleanSaveName(const CString& name)
{
	std::string text = utf8(name);
	for (const char forbidden : {'|', '\\', '/', '*', '"', '>', '<', '?'})
		for (char& c : text)
			if (c == forbidden)
				c = ' ';
	return fromUtf8(text);
}

CStringList CFileDialog::panelArguments(const CFileDialogParams& params)
{
	CStringList argv;
	argv.add("zenity");
	argv.add("--file-selection");
	if (params.mode == CFileDialogParams::kSave)
		argv.add("--save");
	if (params.mode == CFileDialogParams::kFolder)
		argv.add("--directory");
	if (params.mode == CFileDialogParams::kOpen && params.multipleSelection)
	{
		argv.add("--multiple");
		argv.add("--separator");
		// One path a line is the form parsePanelOutput splits on, so the separator and that parser
		// must change together.
		argv.add("\n");
	}
	if (params.mode != CFileDialogParams::kFolder)
		for (const auto& filter : params.filters)
		{
			argv.add("--file-filter");
			argv.add(fromUtf8(utf8(filter.value) + " | *." + utf8(filter.key)));
		}
	std::string start;
	// "." stands for no particular folder and is not passed on. The slash added otherwise marks
	// the text as a folder, so that a save name can follow it: "/home/x" and "a.txt" give
	// "/home/x/a.txt".
	if (!params.folder.isEmpty() && params.folder != ".")
		start = utf8(params.folder) + "/";
	if (params.mode == CFileDialogParams::kSave)
		start += utf8(params.fileName);
	if (!start.empty())
	{
		argv.add("--filename");
		argv.add(fromUtf8(start));
	}
	return argv;
}

CAppData* CFileDialog::storageScope(bool global) const
{
	return global ? CAppData::getGlobalScope() : CAppData::getLocalScope();
}

// Without a scope, a valid key or stored data, the caller's folder stays as it was. Data that is
// there but cannot be read as a string is an error, and the folder is then unchanged too.
CErrorChain* CFileDialog::readRememberedFolder(CFileDialogParams& params) const
{
	CString key;
	CAppData* scope = storageScope(splitStorageKey(params.folderStorageKey, key));
	if (scope == nullptr || !CAppData::isValidKey(key))
		return nullptr;
	CBuffer<std::uint8_t> data;
	scope->readData(key, data, kFolderTypeCode, false);
	if (data.size() == 0)
		return nullptr;
	CMemoryReader reader(data.data(), data.size());
	CString folder;
	if (CErrorChain* error = reader.readString(folder))
		return ZEM_PASS_UP(error);
	params.folder = folder;
	return nullptr;
}

// Failing to encode the folder is logged and not returned, so the result event that follows is
// still raised.
void CFileDialog::rememberFolder(const CFileDialogParams& params, const CString& path) const
{
	CString key;
	CAppData* scope = storageScope(splitStorageKey(params.folderStorageKey, key));
	if (scope == nullptr || !CAppData::isValidKey(key))
		return;
	CWriteSeqBuffer buffer;
	if (CErrorChain* error = buffer.writeString(path))
	{
		CErrorChain::logAndRelease(ZEM_PASS_UP(error));
		return;
	}
	CBuffer<std::uint8_t> data;
	buffer.takeData(data);
	scope->writeData(key, data, this, kFolderTypeCode);
}

CErrorChain* CFileDialog::showDialog(CObject& owner, const CFileDialogParams& params)
{
	// Panels stopped earlier are collected here as well, since a stopped panel does not come back
	// through finishPanel.
	reapPanels();
	if (params.mode < CFileDialogParams::kOpen || params.mode > CFileDialogParams::kFolder)
	{
		// Nothing could ever answer the request: it ends here.
		writeLog("Invalid file dialog mode.");
		return nullptr;
	}
	CState state;
	state.params = params;
	if (params.mode == CFileDialogParams::kSave)
		state.params.fileName = cleanSaveName(params.fileName);
	// Without an extension of its own the request takes the first filter's, so the completed name
	// matches a type the panel offered.
	if (state.params.defaultExtension.isEmpty() && !params.filters.isEmpty())
		state.params.defaultExtension = params.filters.first()->key;
	if (!params.folderStorageKey.isEmpty())
		if (CErrorChain* error = readRememberedFolder(state.params))
			return ZEM_PASS_UP_OBJ(error, owner.getFullName());
	// The owner is kept by name and registry number and not by pointer, because the answer arrives
	// long after this call returns and the owner may be gone by then.
	state.ownerName = owner.getFullName();
	state.registryId = owner.getEventRegistryId();
	const CStringList argv = panelArguments(state.params);
	std::int32_t number = 0;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		number = m_counter++;
		// The request must be in the map before the panel starts: startPanel stores the descriptor
		// in this entry, and onPanelOutput finds the request by that descriptor. The argument list
		// is built beforehand because the state is moved away here.
		m_pending[number] = std::move(state);
	}
	if (!runPanel(number, argv))
		return ZEM_ERROR_OBJ(nullptr, owner.getFullName(),
			"@zemstr_CFileDialog_showDialog_NoPanel No file panel could be opened: the program zenity is missing or "
			"could not start. Install the package zenity to choose files.");
	return nullptr;
}

// Serves both the file panel and the overwrite question. After false the number is no longer
// valid.
bool CFileDialog::runPanel(std::int32_t number, const CStringList& argv)
{
	const pid_t pid = startPanel(number, argv);
	if (pid < 0)
	{
		writeLog("Unable to start the file panel (zenity); the dialog is closed.");
		closeRequest(number);
		return false;
	}
	std::lock_guard<std::mutex> guard(m_lock);
	auto found = m_pending.find(number);
	if (found != m_pending.end())
		found->second.pid = pid;
	return true;
}

pid_t CFileDialog::startPanel(std::int32_t number, const CStringList& argv)
{
	CMainLoop* loop = CMainLoop::main();
	if (loop == nullptr)
		return -1;
	int fds[2];
	// Close-on-exec keeps both ends out of other programs the process starts; a stray copy of the
	// write end would hold back the end of output.
	if (pipe2(fds, O_CLOEXEC) != 0)
		return -1;
	const pid_t pid = CProcessSpawner::start(argv, fds[1]);
	// The parent's copy of the write end must go, or read would never report the end of the output
	// after the panel exits.
	close(fds[1]);
	if (pid < 0)
	{
		close(fds[0]);
		return -1;
	}
	// onPanelOutput reads until nothing is left while holding m_lock; a blocking descriptor would
	// stall the main loop there until the panel closed.
	fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
	{
		std::lock_guard<std::mutex> guard(m_lock);
		auto found = m_pending.find(number);
		if (found != m_pending.end())
		{
			found->second.outputFd = fds[0];
			// The overwrite question reuses the entry of the file panel, so text from the earlier
			// run must not remain.
			found->second.output.clear();
		}
	}
	loop->watchDescriptor(fds[0], &CFileDialog::onPanelOutput, this);
	return pid;
}

// Does not wait for the process to end; the pid goes on the list that reapPanels works off, so no
// zombie is left behind.
void CFileDialog::stopPanel(pid_t pid)
{
	kill(pid, SIGTERM);
	m_unreaped.push_back(pid);
}

CErrorChain* CFileDialog::onPanelOutput(void* context, std::uint64_t fdValue)
{
	auto* self = static_cast<CFileDialog*>(context);
	const int fd = static_cast<int>(fdValue);
	std::int32_t number = -1;
	std::string output;
	bool ended = false;
	{
		// The lock covers the search and the reading, and is released before finishPanel, which
		// takes the same non-recursive mutex again.
		std::lock_guard<std::mutex> guard(self->m_lock);
		for (auto& [key, state] : self->m_pending)
			if (state.outputFd == fd)
			{
				char chunk[4096];
				for (;;)
				{
					const ssize_t got = read(fd, chunk, sizeof chunk);
					if (got > 0)
					{
						state.output.append(chunk, static_cast<std::size_t>(got));
						if (state.output.size() > kMaxPanelOutput)
						{
							// Too much output counts as the end with nothing printed, which leads
							// to an empty result and so to a cancel.
							state.output.clear();
							ended = true;
							break;
						}
						continue;
					}
					// Zero bytes means the panel closed its output, and a real error ends the
					// request too. EAGAIN leaves the request waiting for the next call, with the
					// text so far kept in its state.
					ended = got == 0 || (errno != EAGAIN && errno != EINTR);
					if (got < 0 && errno == EINTR)
						continue;
					break;
				}
				if (ended)
				{
					number = key;
					output.swap(state.output);
					state.outputFd = -1;
				}
				break;
			}
	}
	if (number < 0)
		return nullptr;
	if (CMainLoop* loop = CMainLoop::main())
		loop->unwatchDescriptor(fd);
	close(fd);
	pid_t pid = -1;
	{
		std::lock_guard<std::mutex> guard(self->m_lock);
		auto found = self->m_pending.find(number);
		if (found != self->m_pending.end())
		{
			pid = found->second.pid;
			// Taking the pid out of the entry keeps a later cancel from signalling a process that
			// is already reaped, whose number may belong to another one.
			found->second.pid = -1;
		}
	}
	// The panel closed its output as it ended: its status is usually there at once. When not,
	// it is reaped later, and an answer counts only with the paths it printed.
	int status = 0;
	int exitStatus = output.empty() ? 1 : 0;
	if (pid > 0)
	{
		if (waitpid(pid, &status, WNOHANG) == pid)
			exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
		else
			self->m_unreaped.push_back(pid);
	}
	self->finishPanel(number, exitStatus, output);
	return nullptr;
}

void CFileDialog::reapPanels()
{
	// waitpid gives 0 while the child still runs, so those pids stay. A reaped child gives its pid
	// and an unknown one gives -1; both leave the list. m_unreaped is used without m_lock and
	// belongs to the main thread.
	std::erase_if(m_unreaped, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

void CFileDialog::finishPanel(std::int32_t number, int exitStatus, const std::string& output)
{
	reapPanels();
	CStringList results;
	bool asking = false;
	bool multiple = false;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		auto found = m_pending.find(number);
		if (found == m_pending.end())
			return;
		found->second.pid = -1;
		asking = found->second.askingOverwrite;
		multiple = found->second.params.multipleSelection;
		// The answer belongs to the overwrite question: its exit status decides and its output is
		// ignored. Yes restores the saved choice and sets overwriteAllowed, so deliverResult does
		// not ask again; otherwise the empty list ends the request without an event.
		if (asking)
		{
			found->second.askingOverwrite = false;
			found->second.overwriteAllowed = exitStatus == 0;
			if (exitStatus == 0)
				results = found->second.chosen;
		}
	}
	if (asking)
	{
		deliverResult(number, results);
		return;
	}
	if (exitStatus == 0 && !parsePanelOutput(output, multiple, results))
	{
		writeLog("The file panel's answer is not a list of paths; the dialog ends like a cancel.");
		results.clear();
	}
	deliverResult(number, results);
}

// For several files "/d/a.txt" and "/d/b.txt" on two lines become "/d", "a.txt", "b.txt". Blank
// lines are skipped, and empty output is valid and gives an empty list.
bool CFileDialog::parsePanelOutput(const std::string& output, bool multiple, CStringList& results)
{
	results.clear();
	if (output.size() > kMaxPanelOutput || output.find('\0') != std::string::npos)
		return false;
	std::vector<std::string> paths;
	std::size_t start = 0;
	while (start < output.size())
	{
		std::size_t end = output.find('\n', start);
		if (end == std::string::npos)
			end = output.size();
		if (end > start)
			paths.push_back(output.substr(start, end - start));
		start = end + 1;
	}
	if (paths.size() > kMaxPanelPaths)
		return false;
	if (!multiple)
	{
		if (!paths.empty())
			results.add(fromUtf8(paths[0]));
		return true;
	}
	if (paths.empty())
		return true;
	// The folder of the first file, then the name of each.
	const std::size_t slash = paths[0].rfind('/');
	results.add(fromUtf8(slash == std::string::npos ? std::string() : paths[0].substr(0, slash)));
	for (const std::string& path : paths)
	{
		const std::size_t cut = path.rfind('/');
		results.add(fromUtf8(cut == std::string::npos ? path : path.substr(cut + 1)));
	}
	return true;
}

bool CFileDialog::askBeforeOverwrite(
	std::int32_t number, const CState& state, const CString& path, const CString& name, const CStringList& results)
{
	if (state.overwriteAllowed || state.params.mode != CFileDialogParams::kSave)
		return false;
	const std::string full = utf8(path) + utf8(name);
	if (access(full.c_str(), F_OK) != 0)
		return false;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		auto found = m_pending.find(number);
		if (found == m_pending.end())
			return false;
		found->second.askingOverwrite = true;
		// The untouched panel results are kept, not the completed name, because deliverResult runs
		// again from the start after a yes and completes the name the same way.
		found->second.chosen = results;
	}
	CStringList argv;
	argv.add("zenity");
	argv.add("--question");
	argv.add("--text");
	argv.add(fromUtf8("\"" + full + "\" already exists. Do you want to replace it?"));
	// The outcome needs no check: if the question cannot start, runPanel has already closed the
	// request, and the caller must stop in either case.
	runPanel(number, argv);
	return true;
}

void CFileDialog::deliverResult(std::int32_t number, const CStringList& results)
{
	CState state;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		auto found = m_pending.find(number);
		if (found == m_pending.end())
			return;
		// A copy is used from here on, so the lock is not held while the event's handlers run;
		// they may open another dialog or cancel this one.
		state = found->second;
	}
	const CFileDialogParams& params = state.params;
	const std::string extension = utf8(params.defaultExtension);
	if (results.count() > 0 && !results[0]->isEmpty())
	{
		CAttrMap result = params.resultParams;
		std::string path;
		if (results.count() == 1)
		{
			const std::string entry = utf8(*results[0]);
			std::string name;
			if (params.mode == CFileDialogParams::kFolder)
				path = entry;
			else
			{
				const std::size_t slash = entry.rfind('/');
				// The path keeps its trailing slash, as resultPath joins it to the name without
				// adding one: "/d/a.txt" splits into "/d/" and "a.txt".
				path = slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
				name = slash == std::string::npos ? entry : entry.substr(slash + 1);
			}
			const std::string completed = withDefaultExtension(name, extension);
			// The panel asked about the name it was given; a name we completed may exist too.
			if (completed != name && askBeforeOverwrite(number, state, fromUtf8(path), fromUtf8(completed), results))
				return;
			if (params.multipleSelection)
			{
				setString(result, "count", CString("1"));
				setString(result, "0", fromUtf8(completed));
			}
			else
				setString(result, "filename", fromUtf8(completed));
		}
		else
		{
			path = utf8(*results[0]) + "/";
			// Names are numbered by this counter and not by i, so skipped empty entries leave no
			// gap and the keys run from "0" to count - 1.
			int count = 0;
			for (int i = 1; i < results.count(); ++i)
				if (!results[i]->isEmpty())
				{
					setString(result, std::to_string(count).c_str(), fromUtf8(withDefaultExtension(utf8(*results[i]), extension)));
					++count;
				}
			result.findOrInsertCStr("count")->value.setInt(count);
		}
		setString(result, "path", fromUtf8(path));
		if (!params.folderStorageKey.isEmpty())
			rememberFolder(params, fromUtf8(path));
		if (CErrorChain* error = CEventRegistry::dispatchByNumber(state.registryId, state.ownerName, params.resultEvent, result))
			CErrorChain::logAndRelease(ZEM_PASS_UP(error));
	}
	// Reached after a result and after a cancel alike. It does no harm if a handler has already
	// removed the request.
	closeRequest(number);
}

void CFileDialog::closeRequest(std::int32_t number)
{
	std::lock_guard<std::mutex> guard(m_lock);
	m_pending.erase(number);
}

// No result event is raised for these requests. The numbers are collected first and looked up
// again one by one, because the lock is released while each panel is stopped.
void CFileDialog::cancelForRegistry(std::uint32_t registryId)
{
	std::vector<std::int32_t> numbers;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		for (auto& [number, state] : m_pending)
			if (state.registryId == registryId)
				numbers.push_back(number);
	}
	for (const std::int32_t number : numbers)
	{
		CState state;
		{
			std::lock_guard<std::mutex> guard(m_lock);
			auto found = m_pending.find(number);
			if (found == m_pending.end())
				continue;
			state = found->second;
			m_pending.erase(found);
		}
		stopRunningPanel(state);
	}
}

// A request waiting for the answer to an overwrite question still counts.
int CFileDialog::pendingCount() const
{
	std::lock_guard<std::mutex> guard(m_lock);
	return static_cast<int>(m_pending.size());
}

// A folder result has an empty "filename" and gives false, as does a multiple selection, whose
// names are under numbers. On false, path is left unchanged.
bool CFileDialog::resultPath(CAttrMap& params, CString& path)
{
	CAttrValue* filename = params.findValueCStr("filename");
	if (filename == nullptr || filename->getString().isEmpty())
		return false;
	CAttrValue* folder = params.findValueCStr("path");
	path = (folder != nullptr ? folder->getString() : CString()) + filename->getString();
	return true;
}

} // namespace zem

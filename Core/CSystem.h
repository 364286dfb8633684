#pragma once

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CErrorChain;

// The framework's thin layer over the operating system. Paths are CStrings with '/' as
// separator; a folder path that is passed on to further names ends with '/'.
class CSystem
{
public:
	// What collectFiles finds; the map key is the entry's full path.
	struct CFileEntry
	{
		CString name;
		bool isFolder = false;
	};
	using CFileMap = CTreeMap<CString, CFileEntry>;

	// The plug-in's bundle (".../Name.vst3", or the folder of the binary that holds our
	// code when it is not inside a bundle) and the folder that holds it, with a '/'.
	// Written once at load, read-only afterwards.
	static CString bundlePath;
	static CString bundleFolder;
	static void initBundlePath();

	// Paths, files and folders

	// NUL-terminated UTF-8 with every '\' written as '/'.
	static void toFileSystemPath(const CString& path, CBuffer<std::uint8_t>& target);
	// Ends with '/'; empty when the current folder cannot be read.
	static CString getCurrentFolder();
	// Relative paths start at the current folder; "/./" and "name/../" are removed.
	static CString getAbsolutePath(const CString& path);
	// Separators become single '/', a leading '/' (or one after a drive's ':') is ensured,
	// leading blanks are dropped.
	static void cleanPath(CString& path, bool addTrailingSeparator);
	// Lower-cased text after the last '.' of the last path component; empty without one.
	static CString getFileExtension(const CString& path);
	// Both give true for an empty path.
	static bool fileExists(const CString& path);
	static bool folderExists(const CString& path);
	// Modification time in whole seconds since 1970.
	static bool getFileTime(const CString& path, std::int64_t& time);
	// True also when either file cannot be examined.
	static bool isFileOlder(const CString& path, const CString& otherPath);
	// Makes every missing folder along the path (mode 0755); stops at the first failure.
	static bool createFolders(const CString& path);
	static bool deleteFile(const CString& path);
	// Only an empty folder.
	static bool deleteFolder(const CString& path);
	static bool renameFile(const CString& oldPath, const CString& newPath);
	// The user's or the machine-wide configuration folder, ending with '/'; empty when unknown.
	static CString getPreferencesFolder(bool userDomain);
	static CString getUserPreferencesFolder() { return getPreferencesFolder(true); }
	static CString getLocalPreferencesFolder() { return getPreferencesFolder(false); }

	// Adds the folder's files (not hidden ones) whose lower-cased names pass the filters,
	// and with recursive its subfolders' too (with includeFolders also the subfolders
	// themselves). Patterns are wildcards written in lower case.
	[[nodiscard]] static CErrorChain* collectFiles(const CString& folder, bool recursive, bool includeFolders,
		CFileMap& target, const CStringList& includePatterns, const CStringList& excludePatterns);
	static bool matchFileFilters(
		const CString& name, const CStringList& includePatterns, const CStringList& excludePatterns);

	// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" into 16 bytes in text order; the bytes read
	// before a bad digit stay.
	static bool parseUUID(const CString& text, std::uint8_t uuid[16]);

	// Messages. Linux plug-ins show no boxes of their own: both go to the log and the
	// standard error stream.
	// kind: 0 note, 1 caution, 2 plain.
	static void showNotice(const CString& title, const CString& message, int kind);
	// No user can answer, so the default button is never chosen: returns false.
	static bool showAlert(const CString& title, const CString& message, const CString& defaultButton,
		const CString& alternateButton);

	static constexpr char kErrorMessageTitle[] = "Application Message";
	static constexpr char kErrorMessageText[] =
		"An issue has happened when executing the vendor's application.\n\nIf this issue persists, please contact "
		"application's support staff as soon as possible. Please, copy the following information to the clipboard "
		"by selecting its text and pressing Ctrl+Insert, and send it to the vendor.  Use Shift+Insert to insert "
		"information from the clipboard into your message.";
	static constexpr char kNoDetails[] = "<no details>";

	// Fills "%1".."%9" with the arguments (nothing for a missing one); "%%" is one '%';
	// any other '%' pair vanishes, and so does a '%' at the end.
	static CString formatMessage(const CString& text, const CArray<const CString*>& arguments);

	// Reports a fatal error to the user: logs the chain and deletes it (leaving *chain as it
	// was). A plug-in shows no box of its own on Linux: title, text and details go to the
	// log and to the standard error stream.
	static void showErrorMessage(CErrorChain** chain);
};

// Wildcard match of text from index start: '*' any run (also empty), '?' one character,
// anything else itself by code point. The letters give the widths of text and pattern:
// W a 32-bit string, N an 8-bit one.
bool matchWildcardWW(const CString& text, const char32_t* pattern, int start);
bool matchWildcardWN(const CString& text, const char* pattern, int start);
bool matchWildcardNW(const CString& text, const char32_t* pattern, int start);
bool matchWildcardNN(const CString& text, const char* pattern, int start);
// Picks the variant by the widths of both strings.
bool matchWildcard(const CString& text, const CString& pattern, int start = 0);

} // namespace zem

/*
 * Puts POSIX and C library calls behind CString paths: a path becomes NUL-terminated UTF-8 through
 * toFileSystemPath, mostly by way of a short-lived CPathBytes, just before the call. collectFiles
 * walks folders, puts file names through matchFileFilters and the wildcard matcher, and hands a
 * failure back as an error chain. Notices and errors are composed into one text, which goes line
 * by line to the log and whole to standard error. bundlePath and bundleFolder are the shared
 * state, filled by initBundlePath.
 */
#include "Core/CSystem.h"

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Platform/CPlatformSystem.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

ZEM_ERROR_SOURCE("Core/CSystem");

// Constant initialization means that no other static initializer can run before these two exist.
constinit CString CSystem::bundlePath;
constinit CString CSystem::bundleFolder;

namespace {

// Looks at the half-open range [start, end); 0xFF is the last code an 8-bit string can hold.
bool hasWideCharacter(const CString& text, int start, int end)
{
	for (int i = start; i < end; ++i)
		if (text.charAt(i) > 0xFF)
			return true;
	return false;
}

// A 32-bit text whose characters all fit in 8 bits keeps the result 8-bit.
void appendNarrowed(CString& result, const CString& text, int start, int end)
{
	for (int i = start; i < end; ++i)
		result.appendChar(static_cast<char>(text.charAt(i)));
}

void writeToStandardError(const CString& text)
{
	CBuffer<std::uint8_t> utf8;
	text.toUTF8(utf8);
	// The last byte of the buffer is the terminating NUL, which must not reach the stream.
	std::size_t length = utf8.size() > 0 ? static_cast<std::size_t>(utf8.size() - 1) : 0;
	const std::uint8_t* bytes = utf8.data();
	while (length > 0)
	{
		// write may take fewer bytes than offered, so the loop goes on from where it stopped. An
		// error or a count of zero drops the rest.
		ssize_t written = write(STDERR_FILENO, bytes, length);
		if (written <= 0)
			return;
		bytes += written;
		length -= static_cast<std::size_t>(written);
	}
}

void logText(const CString& text)
{
	CString lines = text;
	int start = 0;
	for (int i = 0; i < lines.length(); ++i)
	{
		// A line ends at a newline or at the last character of the text.
		if (lines.charAt(i) != '\n' && i + 1 < lines.length())
			continue;
		// The last character belongs to the line when it is no newline, so i moves one past it.
		// With "a\nb" the second line starts at 2, i goes from 2 to 3, and substring(2, 1) gives
		// "b".
		if (lines.charAt(i) != '\n')
			++i;
		CString line = lines.substring(start, i - start).toNarrow();
		writeLog(line.c_str(), true);
		start = i + 1;
	}
}

// Linux plug-ins have no message box of their own to show.
void presentMessage(const CString& title, const CString& text, const CString& details)
{
	CString composed = title;
	composed.append("\n\n");
	composed.append(text);
	composed.append("\n\n");
	composed.append(details);
	if (!details.isEmpty() && details.charAt(details.length() - 1) != '\n')
		composed.appendChar('\n');
	logText(composed);
	writeToStandardError(composed);
}

void presentNotice(const CString& title, const CString& message)
{
	CString composed = title;
	composed.append("\n\n");
	composed.append(message);
	if (!message.isEmpty() && message.charAt(message.length() - 1) != '\n')
		composed.appendChar('\n');
	logText(composed);
	writeToStandardError(composed);
}

// Keeps the converted bytes alive while their pointer is in use: a temporary lasts until the end
// of the full expression, so past the system call it is passed to. Don't store the pointer from
// c_str() of a temporary.
struct CPathBytes
{
	explicit CPathBytes(const CString& path) { CSystem::toFileSystemPath(path, bytes); }
	const char* c_str() const { return bytes.size() > 0 ? reinterpret_cast<const char*>(bytes.data()) : ""; }
	CBuffer<std::uint8_t> bytes;
};

bool isSeparator(char32_t c) { return c == '/' || c == '\\'; }

// Gives -1 when there is no separator, so that adding 1 yields the start of the name in either
// case.
int lastSeparator(const CString& path)
{
	for (int i = path.length() - 1; i >= 0; --i)
		if (isSeparator(path.charAt(i)))
			return i;
	return -1;
}

CString withSlashes(const CString& path) { return path.replaceChar('\\', '/'); }

int hexValue(char32_t c)
{
	if (c >= '0' && c <= '9')
		return static_cast<int>(c - '0');
	if (c >= 'a' && c <= 'f')
		return static_cast<int>(c - 'a' + 10);
	if (c >= 'A' && c <= 'F')
		return static_cast<int>(c - 'A' + 10);
	return -1;
}

template <typename C>
char32_t codeOf(C c)
{
	// A plain char may be signed: without the step through unsigned char, 0xE9 would widen to
	// 0xFFFFFFE9 and no longer equal the same character in a 32-bit string.
	if constexpr (sizeof(C) == 1)
		return static_cast<unsigned char>(c);
	else
		return static_cast<char32_t>(c);
}

// Greedy match that returns to the last '*' on a mismatch: the same answers as trying
// every split recursively, without the exponential time on patterns such as "*a*a*a*b".
template <typename S, typename P>
bool matchFrom(const S* text, int length, const P* pattern, int i)
{
	// A start equal to the length is valid and leaves an empty text, which "" and "*" match.
	if (i < 0 || i > length)
		return false;
	int k = 0;
	int starPattern = -1;
	int starText = 0;
	for (;;)
	{
		const char32_t p = codeOf(pattern[k]);
		if (p == '*')
		{
			while (codeOf(pattern[k]) == '*')
				++k;
			// A '*' at the end of the pattern takes whatever is left of the text.
			if (pattern[k] == 0)
				return true;
			// Remembers the pattern position after the star and lets the star match nothing at
			// first; each later mismatch makes it take one more character.
			starPattern = k;
			starText = i;
			continue;
		}
		if (p == 0 && i == length)
			return true;
		if (p != 0 && i < length && (p == '?' || p == codeOf(text[i])))
		{
			++k;
			++i;
			continue;
		}
		// Without a star there is nothing to retry, and a star that has already taken the whole
		// text cannot grow.
		if (starPattern < 0 || starText >= length)
			return false;
		// Pattern "a*b" on "abcb": the first 'b' matches at 1, but the pattern ends before the
		// text does. The star then takes "b", next "bc", and the 'b' at 3 ends both together.
		i = ++starText;
		k = starPattern;
	}
}

template <typename P>
bool matchText(const CString& text, const P* pattern, int start)
{
	if (pattern == nullptr)
		return false;
	if (text.isWide())
		return matchFrom(text.wideChars(), text.length(), pattern, start);
	return matchFrom(text.narrowChars(), text.length(), pattern, start);
}

// Some file systems leave the entry type unknown; ask the inode then.
unsigned char entryType(DIR* folder, const dirent* entry)
{
	if (entry->d_type != DT_UNKNOWN)
		return entry->d_type;
	struct stat status;
	// Links are not followed, so a link is reported as DT_LNK here just as readdir would report
	// it.
	if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
		return DT_UNKNOWN;
	if (S_ISREG(status.st_mode))
		return DT_REG;
	if (S_ISDIR(status.st_mode))
		return DT_DIR;
	if (S_ISLNK(status.st_mode))
		return DT_LNK;
	return DT_UNKNOWN;
}

} // namespace

// Copies runs without '%' whole and handles each '%' pair on its own. Inserted arguments are not
// scanned again, so a '%' inside one stays as it is. "%1 of %2%%" with "3" and "5" gives "3 of
// 5%".
CString CSystem::formatMessage(const CString& text, const CArray<const CString*>& arguments)
{
	CString result;
	int length = text.length();
	int i = 0;
	while (i < length)
	{
		int runEnd = i;
		while (runEnd < length && text.charAt(runEnd) != '%')
			++runEnd;
		if (runEnd > i)
		{
			// The result is widened at the first run that needs it; until then a 32-bit text is
			// copied character by character into the 8-bit result.
			if (text.isWide() && !result.isWide() && hasWideCharacter(text, i, runEnd))
				result.makeWide(result.length());
			if (text.isWide() && !result.isWide())
				appendNarrowed(result, text, i, runEnd);
			else
				result.appendRange(text, i, runEnd - i);
			i = runEnd;
			continue;
		}
		if (i + 1 >= length)
			break;
		char32_t next = text.charAt(i + 1);
		if (next == '%')
			result.appendChar('%');
		else if (next >= '1' && next <= '9')
		{
			int number = static_cast<int>(next - '0');
			if (number <= arguments.count() && arguments[number - 1] != nullptr)
				result.append(*arguments[number - 1]);
		}
		// Skips the '%' and the character after it, also when the pair added nothing, as with "%0"
		// or "%x".
		i += 2;
	}
	return result;
}

void CSystem::showErrorMessage(CErrorChain** chain)
{
	CString details;
	if (chain != nullptr && *chain != nullptr)
	{
		// The text has to be taken before release, which ends the chain it is read from.
		CErrorChain::log(*chain);
		details = CErrorChain::getText(*chain);
		CErrorChain::release(*chain);
	}
	else
	{
		details = kNoDetails;
	}
	presentMessage(CString(kErrorMessageTitle), CString(kErrorMessageText), details);
}

void CSystem::initBundlePath()
{
	// The function's own address identifies the binary that contains this code, which for a
	// plug-in is not the host's executable.
	CString module = CPlatformSystem::modulePathOf(reinterpret_cast<const void*>(&CSystem::initBundlePath));
	bundlePath = CPlatformSystem::bundlePathForModule(module);
	int slash = bundlePath.findLast("/");
	// A folder that is already set is kept when this runs again, while bundlePath is renewed.
	// "/usr/lib/vst3/Name.vst3" has its last slash at 13 and gives "/usr/lib/vst3/".
	if (bundleFolder.isEmpty() && slash >= 0)
		bundleFolder = bundlePath.substring(0, slash + 1);
}

void CSystem::toFileSystemPath(const CString& path, CBuffer<std::uint8_t>& target)
{
	path.toUTF8(target);
	// Working byte by byte is correct in UTF-8, because every byte of a multi-byte character is
	// 0x80 or above and cannot be mistaken for a backslash.
	for (int i = 0; i < target.size(); ++i)
		if (target[i] == '\\')
			target[i] = '/';
}

CString CSystem::getCurrentFolder()
{
	// Holds 1024 bytes and the NUL; getcwd fails for a longer path, and the caller gets an empty
	// string.
	char buffer[1025];
	if (getcwd(buffer, sizeof(buffer)) == nullptr)
		return CString();
	CString folder;
	folder.assignUTF8(buffer);
	if (folder.isEmpty() || folder.charAt(folder.length() - 1) != '/')
		folder.appendChar('/');
	return folder;
}

CString CSystem::getAbsolutePath(const CString& path)
{
	if (path.isEmpty())
		return CString();
	CString result;
	if (!isSeparator(path.charAt(0)))
		result = getCurrentFolder();
	result.append(path);
	result = withSlashes(result);
	// The search resumes at the same index because the slash put back can start another "/./", as
	// in "/././".
	for (int dot = result.find("/./"); dot >= 0; dot = result.find("/./", dot))
		result.replace(dot, 3, "/");
	// Starts from the front each time, since a removal can form a new match further left:
	// "/a/b/../../c" becomes "/a/../c", then "/c". A final "/.." without a slash after it is not
	// matched.
	for (int up = result.find("/../"); up >= 0; up = result.find("/../"))
	{
		// Nothing above the root: "/../x" is "/x".
		int keep = up > 0 ? result.findLast("/", up - 1) + 1 : 1;
		// For "/a/b/../c", up is 4 and keep is 3, so five characters, "b/../", go and "/a/c" is
		// left.
		result.replace(keep, up + 4 - keep, "");
	}
	return result;
}

// Builds the new path separately and assigns it at the end, as path is read throughout. "
// a\\b//c" becomes "/a/b/c", and an empty or blank path becomes "/".
void CSystem::cleanPath(CString& path, bool addTrailingSeparator)
{
	CString result;
	int lastColon = -1;
	bool afterSeparator = false;
	int i = 0;
	while (i < path.length() && path.charAt(i) == ' ')
		++i;
	for (; i < path.length(); ++i)
	{
		char32_t c = path.charAt(i);
		if (isSeparator(c))
		{
			if (!afterSeparator)
				result.appendChar('/');
			afterSeparator = true;
			continue;
		}
		afterSeparator = false;
		// The index refers to the result, not to the source, because dropped blanks and separators
		// shift the two apart.
		if (c == ':')
			lastColon = result.length();
		result.appendRange(path, i, 1);
	}
	if (result.isEmpty())
		result = "/";
	if (lastColon >= 0)
	{
		// "C:dir" has its colon at 1 and becomes "C:/dir"; a path with a colon gets no slash in
		// front.
		if (lastColon + 1 == result.length() || result.charAt(lastColon + 1) != '/')
			result.replace(lastColon + 1, 0, "/");
	}
	else if (result.charAt(0) != '/')
		result.replace(0, 0, "/");
	if (addTrailingSeparator && result.charAt(result.length() - 1) != '/')
		result.appendChar('/');
	path = result;
}

CString CSystem::getFileExtension(const CString& path)
{
	int nameStart = lastSeparator(path) + 1;
	int dot = path.findLast(".");
	// A dot in a folder name does not count: in "/a.b/c" the dot is at 2 and the name starts at 5.
	// Without any dot, -1 is below every possible start.
	if (dot < nameStart)
		return CString();
	return path.substring(dot + 1).toLower();
}

bool CSystem::fileExists(const CString& path)
{
	// F_OK tests for existence alone, so a folder gives true as well.
	return path.isEmpty() || access(CPathBytes(path).c_str(), F_OK) == 0;
}

bool CSystem::folderExists(const CString& path)
{
	if (path.isEmpty())
		return true;
	// The test is whether the folder can be opened, so one without read permission gives false.
	DIR* folder = opendir(CPathBytes(path).c_str());
	if (folder == nullptr)
		return false;
	closedir(folder);
	return true;
}

// Leaves time untouched when the file cannot be examined.
bool CSystem::getFileTime(const CString& path, std::int64_t& time)
{
	struct stat status;
	if (stat(CPathBytes(path).c_str(), &status) != 0)
		return false;
	time = static_cast<std::int64_t>(status.st_mtime);
	return true;
}

bool CSystem::isFileOlder(const CString& path, const CString& otherPath)
{
	std::int64_t time = 0;
	std::int64_t otherTime = 0;
	if (!getFileTime(path, time) || !getFileTime(otherPath, otherTime))
		return true;
	// Equal times are not older, and with whole seconds two writes within the same second count as
	// equal.
	return time < otherTime;
}

// Grows walked one component at a time and tests it at each step. Folders made before a failure
// stay in place.
bool CSystem::createFolders(const CString& path)
{
	if (path.isEmpty())
		return false;
	CString walked;
	int i = 0;
	const int length = path.length();
	while (i < length)
	{
		if (isSeparator(path.charAt(i)))
		{
			walked.appendChar('/');
			++i;
			continue;
		}
		int end = i;
		while (end < length && !isSeparator(path.charAt(end)))
			++end;
		walked.appendRange(path, i, end - i);
		// A drive such as "C:" gets its slash before the test, so that its root "C:/" is looked
		// for and not a folder named "C:".
		bool afterDrive = walked.charAt(walked.length() - 1) == ':';
		if (afterDrive)
			walked.appendChar('/');
		if (!folderExists(walked) && mkdir(CPathBytes(walked).c_str(), 0755) != 0)
			return false;
		if (!afterDrive)
			walked.appendChar('/');
		// Skips the separator that ended the component, since walked already has its slash.
		i = end + 1;
	}
	return true;
}

// On POSIX systems remove handles files and empty folders alike, so deleteFile and deleteFolder
// each accept either.
bool CSystem::deleteFile(const CString& path) { return std::remove(CPathBytes(path).c_str()) == 0; }

bool CSystem::deleteFolder(const CString& path) { return std::remove(CPathBytes(path).c_str()) == 0; }

bool CSystem::renameFile(const CString& oldPath, const CString& newPath)
{
	// On POSIX systems an existing file at the new path is replaced, and a move to another file
	// system fails.
	return std::rename(CPathBytes(oldPath).c_str(), CPathBytes(newPath).c_str()) == 0;
}

CString CSystem::getPreferencesFolder(bool userDomain) { return CPlatformSystem::configFolder(userDomain); }

CErrorChain* CSystem::collectFiles(const CString& folder, bool recursive, bool includeFolders, CFileMap& target,
	const CStringList& includePatterns, const CStringList& excludePatterns)
{
	CString base = folder.isEmpty() ? CString("./") : folder;
	if (!isSeparator(base.charAt(base.length() - 1)))
		base.appendChar('/');
	DIR* handle = opendir(CPathBytes(base).c_str());
	if (handle == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened", base);
	CErrorChain* error = nullptr;
	while (const dirent* entry = readdir(handle))
	{
		CString name;
		name.assignUTF8(entry->d_name);
		// Besides hidden names this drops "." and "..", which would otherwise send the recursion
		// round without end.
		if (name.isEmpty() || name.charAt(0) == '.')
			continue;
		unsigned char type = entryType(handle, entry);
		// Bit 8 is set in DT_REG (8) and in DT_LNK (10), so a symbolic link, even one to a folder,
		// is listed like a file and not entered. That keeps link cycles from looping.
		if ((type & 8) != 0)
		{
			if (matchFileFilters(name, includePatterns, excludePatterns))
				target.findOrInsert(base + name)->value.name = name;
			continue;
		}
		// DT_DIR is 4; an entry still of type DT_UNKNOWN (0) fails both bit tests and is skipped.
		if ((type & 4) == 0 || !recursive)
			continue;
		CString path = base + name;
		// Subfolders are not put through the name filters. Their key has no trailing slash, which
		// is added afterwards for the recursive call.
		if (includeFolders)
		{
			CFileEntry& folderEntry = target.findOrInsert(path)->value;
			folderEntry.name = name;
			folderEntry.isFolder = true;
		}
		path.appendChar('/');
		error = collectFiles(path, recursive, includeFolders, target, includePatterns, excludePatterns);
		if (error != nullptr)
		{
			error = ZEM_PASS_UP(error);
			// Leaves the loop instead of returning, so that the handle is closed on this path too.
			// What was already added to target stays there.
			break;
		}
	}
	closedir(handle);
	return error;
}

// An exclude pattern wins over any include pattern, and an empty include list admits every name
// that is not excluded. Only the name is lower-cased here, so a pattern with capitals cannot
// match.
bool CSystem::matchFileFilters(
	const CString& name, const CStringList& includePatterns, const CStringList& excludePatterns)
{
	CString lower = name.toLower();
	for (const CString* pattern : excludePatterns)
		if (pattern != nullptr && matchWildcard(lower, *pattern))
			return false;
	if (includePatterns.isEmpty())
		return true;
	for (const CString* pattern : includePatterns)
		if (pattern != nullptr && matchWildcard(lower, *pattern))
			return true;
	return false;
}

bool CSystem::parseUUID(const CString& text, std::uint8_t uuid[16])
{
	// The digits are combined with OR below, so the bytes must start at zero.
	for (int i = 0; i < 16; ++i)
		uuid[i] = 0;
	if (text.length() < 36)
		return false;
	int digit = 0;
	for (int position = 0; position < 36; ++position)
	{
		// The four dash positions are skipped without a look at what they hold, leaving 32 digits
		// for 16 bytes. Text after position 35 is ignored.
		if (position == 8 || position == 13 || position == 18 || position == 23)
			continue;
		int value = hexValue(text.charAt(position));
		if (value < 0)
			return false;
		// An even digit fills the high half and an odd one the low half: "6F" gives 0x60, then
		// 0x6F.
		uuid[digit / 2] |= static_cast<std::uint8_t>((digit % 2 == 0) ? value << 4 : value);
		++digit;
	}
	return true;
}

void CSystem::showNotice(const CString& title, const CString& message, int kind)
{
	static const char* const kinds[] = {"Note", "Caution", "Notice"};
	// A kind outside 0 to 2 is shown as "Notice".
	CString header(kinds[kind >= 0 && kind <= 2 ? kind : 2]);
	header.append(": ");
	header.append(title);
	presentNotice(header, message);
}

bool CSystem::showAlert(
	const CString& title, const CString& message, const CString& defaultButton, const CString& alternateButton)
{
	CString buttons("[");
	buttons.append(defaultButton);
	buttons.append("] [");
	buttons.append(alternateButton);
	buttons.append("]");
	CString text = message;
	text.append("\n");
	text.append(buttons);
	presentNotice(title, text);
	return false;
}

// matchText checks the text's own width, so in these four functions just the pattern type makes a
// difference.
bool matchWildcardWW(const CString& text, const char32_t* pattern, int start) { return matchText(text, pattern, start); }

bool matchWildcardWN(const CString& text, const char* pattern, int start) { return matchText(text, pattern, start); }

bool matchWildcardNW(const CString& text, const char32_t* pattern, int start) { return matchText(text, pattern, start); }

bool matchWildcardNN(const CString& text, const char* pattern, int start) { return matchText(text, pattern, start); }

bool matchWildcard(const CString& text, const CString& pattern, int start)
{
	if (pattern.isWide())
		return matchText(text, pattern.wideChars(), start);
	return matchText(text, pattern.narrowChars(), start);
}

} // namespace zem

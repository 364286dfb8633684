/*
 * Splits the dropped bytes into lines and hands each one that is neither blank nor a comment to
 * filePathOf, which ends in one of three ways: an error, a URI to pass over, or a decoded path.
 * Paths gather in a local list that is copied to the caller's only after the last line has been
 * read, so an error part way through leaves the caller's list as it was.
 */
#include "Platform/CUriListReader.h"

#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Core/CStringList.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <unistd.h>

namespace zem {

ZEM_ERROR_SOURCE("Platform/CUriListReader");

namespace {

int hexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
	if (a.size() != b.size())
		return false;
	for (std::size_t i = 0; i < a.size(); ++i)
	{
		const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
		const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] + 32) : b[i];
		if (x != y)
			return false;
	}
	return true;
}

// Whether a URI's host names this machine: none, "localhost", or our host name.
bool isLocalHost(std::string_view host)
{
	if (host.empty() || equalsIgnoringCase(host, "localhost"))
		return true;
	char name[256] = {};
	// The buffer starts zeroed and its last byte is held back, so the name stays terminated even
	// when it is cut to fit.
	if (gethostname(name, sizeof name - 1) != 0)
		return false;
	return equalsIgnoringCase(host, name);
}

// The path of a "file:" URI of this machine into path; false when the URI names none (another
// scheme or host). Errors for what is malformed.
CErrorChain* filePathOf(std::string_view uri, std::string& path, bool& isFile)
{
	isFile = false;
	constexpr std::string_view kScheme = "file:";
	if (uri.size() < kScheme.size() || !equalsIgnoringCase(uri.substr(0, kScheme.size()), kScheme))
		return nullptr;
	std::string_view rest = uri.substr(kScheme.size());
	if (rest.substr(0, 2) == "//")
	{
		rest.remove_prefix(2);
		const std::size_t slash = rest.find('/');
		const std::string_view host = rest.substr(0, slash);
		if (!isLocalHost(host))
			return nullptr;
		rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
	}
	if (rest.empty() || rest[0] != '/')
		return ZEM_ERROR(nullptr, "@zemstr_CUriListReader_readFilePaths_NotAbsolute A dropped file has no absolute path.");
	path.clear();
	for (std::size_t i = 0; i < rest.size(); ++i)
	{
		char c = rest[i];
		if (c == '%')
		{
			// Both digits must lie inside the text: in "/a%4" the '%' is at 2 and the size is 4,
			// so 4 < 4 fails and the escape is malformed.
			const int high = i + 2 < rest.size() ? hexDigit(rest[i + 1]) : -1;
			const int low = i + 2 < rest.size() ? hexDigit(rest[i + 2]) : -1;
			if (high < 0 || low < 0)
				return ZEM_ERROR(nullptr, "@zemstr_CUriListReader_readFilePaths_BadEscape A dropped file's name holds a malformed escape.");
			// "%41" gives 4 * 16 + 1 = 65, an 'A'. A '?' or '#' that came from an escape stays in
			// the path, since only a bare one reaches the branch below.
			c = static_cast<char>(high * 16 + low);
			i += 2;
		}
		else if (c == '?' || c == '#')
			break; // query and fragment are not part of a file's path
		// Tested after decoding so that "%00" is caught too; the path is later passed on as a C
		// string, which a NUL would cut short.
		if (c == '\0')
			return ZEM_ERROR(nullptr, "@zemstr_CUriListReader_readFilePaths_NulInPath A dropped file's name holds a NUL character.");
		if (path.size() >= CUriListReader::kMaxPathBytes)
			return ZEM_ERROR(nullptr, "@zemstr_CUriListReader_readFilePaths_PathTooLong A dropped file's path is too long.");
		path.push_back(c);
	}
	isFile = true;
	return nullptr;
}

std::string_view trimmedLine(std::string_view line)
{
	while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
		line.remove_suffix(1);
	while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
		line.remove_prefix(1);
	return line;
}

} // namespace

CErrorChain* CUriListReader::readFilePaths(const std::uint8_t* data, std::size_t size, CStringList& paths)
{
	if (size > kMaxBytes)
		return ZEM_ERROR(nullptr, "@zemstr_CUriListReader_readFilePaths_TooLong The list of dropped files is too long.");
	if (data == nullptr || size == 0)
		return nullptr;
	const std::string_view text(reinterpret_cast<const char*>(data), size);
	CStringList found;
	std::string path;
	for (std::size_t start = 0; start < text.size();)
	{
		// A last line without LF makes find return npos, which min turns into the size; start then
		// lands past the end and the loop stops.
		const std::size_t end = std::min(text.find('\n', start), text.size());
		const std::string_view line = trimmedLine(text.substr(start, end - start));
		start = end + 1;
		if (line.empty() || line[0] == '#')
			continue;
		bool isFile = false;
		if (CErrorChain* error = filePathOf(line, path, isFile))
			return ZEM_PASS_UP(error);
		if (!isFile)
			continue;
		// Comments and URIs that were passed over do not count towards the limit.
		if (found.count() >= kMaxPaths)
			return ZEM_ERROR(nullptr, "@zemstr_CUriListReader_readFilePaths_TooMany Too many files were dropped at once.");
		CString* added = found.addNew();
		added->assignUTF8(path.c_str());
	}
	for (int i = 0; i < found.count(); ++i)
		paths.add(*found[i]);
	return nullptr;
}

} // namespace zem

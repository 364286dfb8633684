#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CStringList.h"

#include <cstdint>

namespace zem {

// What a failed operation hands to its caller: message lines ("what went wrong") and location
// lines ("Core/CObject( 875 ) // ui.main"), cause first. Success is a null pointer, so
// the success path costs one test. A returned chain belongs to the caller, who passes it up
// or consumes it; declare every function returning one [[nodiscard]].
class CErrorChain : public CCheckedObject
{
public:
	// Appends the formatted message (when text is not empty; a leading "@identifier " is
	// dropped) and the location line. A null chain starts a new one.
	[[nodiscard]] static CErrorChain* add(CErrorChain* chain, const CString& sourcePath, std::int32_t line,
		const CString& objectName, const CString& text, const CString& arg1 = emptyString,
		const CString& arg2 = emptyString, const CString& arg3 = emptyString, const CString& arg4 = emptyString,
		const CString& arg5 = emptyString);

	// Adds the caller's location to a chain coming up from a callee; null stays null.
	[[nodiscard]] static CErrorChain* passUp(CErrorChain* chain, const char* sourcePath, std::int32_t line)
	{
		return chain != nullptr ? addLocation(chain, sourcePath, line, emptyString) : nullptr;
	}
	[[nodiscard]] static CErrorChain* passUp(
		CErrorChain* chain, const char* sourcePath, std::int32_t line, const CString& objectName)
	{
		return chain != nullptr ? addLocation(chain, sourcePath, line, objectName) : nullptr;
	}

	int lineCount() const { return m_lines.count(); }
	const CString& line(int index) const;

	// Every line to the log, each cut to 8-bit characters and 1023 bytes. Keeps the chain.
	static void log(const CErrorChain* chain);
	// Every line followed by a line feed.
	static CString getText(const CErrorChain* chain);
	// A line feed, then every line as UTF-8 with a line feed, to the standard output.
	static void print(const CErrorChain* chain);
	// Text becomes every line (or only the first) with line feeds; deletes the chain.
	// Returns whether there was a chain.
	static bool takeText(CErrorChain* chain, CString& text, bool allLines);
	// For code with no caller to return to: logs the chain, then deletes it.
	static void logAndRelease(CErrorChain* chain);
	static void release(CErrorChain* chain);

private:
	[[gnu::cold]] static CErrorChain* addLocation(
		CErrorChain* chain, const char* sourcePath, std::int32_t line, const CString& objectName);
	void appendLocation(const CString& sourcePath, std::int32_t line, const CString& objectName);

	CStringList m_lines;
};

// When the chain exists and its first line is not empty, prints it; deletes the chain but
// leaves *chain as it was.
void printErrorChain(CErrorChain** chain);
// The chain's text (empty without one); deletes the chain but leaves *chain as it was.
void takeErrorText(CString& text, CErrorChain** chain);

} // namespace zem

// Each source file that raises errors names itself once, by its path in the source tree:
//     ZEM_ERROR_SOURCE("Core/CObject");
// and then reports through the macros below, which add the file and line:
//     if (CErrorChain* error = readHeader())
//         return ZEM_PASS_UP(error);
//     return ZEM_ERROR(nullptr, "@zemstr_CFile_open_Failed File '%1' cannot be opened", path);
// A unity build compiles several source files as one; the build then defines ZEM_UNITY_ID anew
// for each of them, so every file's name lives in a namespace of its own.
#ifndef ZEM_UNITY_ID
#define ZEM_UNITY_ID zem_error_source
#endif
#define ZEM_ERROR_SOURCE(path)                                                   \
	namespace ZEM_UNITY_ID {                                                     \
	[[maybe_unused]] static constexpr char kZemErrorSource[] = path;             \
	}                                                                            \
	static_assert(true, "ZEM_ERROR_SOURCE ends with a semicolon")
// The path named by the current file's ZEM_ERROR_SOURCE.
#define ZEM_SOURCE_PATH ZEM_UNITY_ID::kZemErrorSource

#define ZEM_PASS_UP(chain) ::zem::CErrorChain::passUp((chain), ZEM_SOURCE_PATH, __LINE__)
#define ZEM_PASS_UP_OBJ(chain, objectName) ::zem::CErrorChain::passUp((chain), ZEM_SOURCE_PATH, __LINE__, (objectName))
#define ZEM_ERROR(chain, text, ...) \
	::zem::CErrorChain::add((chain), ZEM_SOURCE_PATH, __LINE__, ::zem::emptyString, (text)__VA_OPT__(, ) __VA_ARGS__)
#define ZEM_ERROR_OBJ(chain, objectName, text, ...) \
	::zem::CErrorChain::add((chain), ZEM_SOURCE_PATH, __LINE__, (objectName), (text)__VA_OPT__(, ) __VA_ARGS__)

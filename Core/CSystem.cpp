#include "Core/CSystem.h"

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"

#include <unistd.h>

namespace zem {

namespace {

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
	std::size_t length = utf8.size() > 0 ? static_cast<std::size_t>(utf8.size() - 1) : 0;
	const std::uint8_t* bytes = utf8.data();
	while (length > 0)
	{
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
		if (lines.charAt(i) != '\n' && i + 1 < lines.length())
			continue;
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

} // namespace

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
		i += 2;
	}
	return result;
}

void CSystem::showErrorMessage(CErrorChain** chain)
{
	CString details;
	if (chain != nullptr && *chain != nullptr)
	{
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

} // namespace zem

/*
 * Builds error chains line by line and turns them into log lines, console output or a string.
 * Raising an error adds a formatted message and a location, while passing one up adds a location
 * alone, so the lines run from the cause outwards. The functions that consume a chain read its
 * text first and then delete it, after which the caller's pointer must not be used.
 */
#include "Core/CErrorChain.h"

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CLogWriter.h"
#include "Core/CSystem.h"
#include "Core/CZemMemAllocator.h"

#include <cstdio>

namespace zem {

namespace {

// "@zemstr_Class_method_Id English text": the identifier is not part of the message.
CString messageBody(const CString& text)
{
	// "@zemstr_CFile_open_Failed File '%1' cannot be opened" becomes "File '%1' cannot be opened".
	// A text with '@' but no space comes back whole.
	if (text.charAt(0) != '@')
		return text;
	for (int i = 1; i < text.length(); ++i)
		if (text.charAt(i) == ' ')
			return text.substring(i + 1);
	return text;
}

} // namespace

CErrorChain* CErrorChain::add(CErrorChain* chain, const CString& sourcePath, std::int32_t line,
	const CString& objectName, const CString& text, const CString& arg1, const CString& arg2, const CString& arg3,
	const CString& arg4, const CString& arg5)
{
	if (chain == nullptr)
		chain = zemNew<CErrorChain>();
	if (!text.isEmpty())
	{
		// Holds pointers to the caller's strings, which outlive the formatting call below. All
		// five are passed, the unused ones being empty.
		CArray<const CString*> arguments;
		for (const CString* argument : {&arg1, &arg2, &arg3, &arg4, &arg5})
			arguments.add(argument);
		chain->m_lines.addOwned(zemNew<CString>(CSystem::formatMessage(messageBody(text), arguments)));
	}
	else if (chain->m_lines.isEmpty())
	{
		// The location line is never the first line.
		chain->m_lines.addNew();
	}
	chain->appendLocation(sourcePath, line, objectName);
	return chain;
}

CErrorChain* CErrorChain::addLocation(
	CErrorChain* chain, const char* sourcePath, std::int32_t line, const CString& objectName)
{
	chain->appendLocation(CString(sourcePath), line, objectName);
	return chain;
}

void CErrorChain::appendLocation(const CString& sourcePath, std::int32_t line, const CString& objectName)
{
	CString* location = m_lines.addOwned(zemNew<CString>(sourcePath));
	location->append("( ");
	location->append(CString::fromInt(line));
	if (objectName.isEmpty())
	{
		location->append(" )");
		return;
	}
	location->append(" ) // ");
	location->append(objectName);
}

const CString& CErrorChain::line(int index) const
{
	// The list can hold a null entry; it reads as an empty line.
	const CString* text = m_lines[index];
	return text != nullptr ? *text : emptyString;
}

void CErrorChain::log(const CErrorChain* chain)
{
	if (chain == nullptr)
		return;
	char buffer[kLogLineMax + 1];
	for (int i = 0; i < chain->lineCount(); ++i)
	{
		const CString& text = chain->line(i);
		int length = 0;
		for (; length < text.length() && length < kLogLineMax; ++length)
		{
			// Only the low byte is kept, so 0x0141 is logged as 0x41. A zero byte ends the line,
			// because the buffer is handed over as a C string.
			char c = static_cast<char>(text.charAt(length) & 0xFF);
			if (c == 0)
				break;
			buffer[length] = c;
		}
		buffer[length] = 0;
		writeLog(buffer, true);
	}
}

CString CErrorChain::getText(const CErrorChain* chain)
{
	CString text;
	if (chain == nullptr)
		return text;
	for (int i = 0; i < chain->lineCount(); ++i)
	{
		text.append(chain->line(i));
		text.appendChar('\n');
	}
	return text;
}

void CErrorChain::print(const CErrorChain* chain)
{
	if (chain == nullptr)
		return;
	std::fputc('\n', stdout);
	CBuffer<std::uint8_t> utf8;
	for (int i = 0; i < chain->lineCount(); ++i)
	{
		chain->line(i).toUTF8(utf8);
		std::fputs(reinterpret_cast<const char*>(utf8.data()), stdout);
		std::fputc('\n', stdout);
	}
	std::fflush(stdout);
}

bool CErrorChain::takeText(CErrorChain* chain, CString& text, bool allLines)
{
	// Cleared before the null test, so that without a chain the caller gets an empty text and not
	// its old one.
	text.setLength(0, false);
	if (chain == nullptr)
		return false;
	int lines = allLines ? chain->lineCount() : (chain->lineCount() > 0 ? 1 : 0);
	for (int i = 0; i < lines; ++i)
	{
		text.append(chain->line(i));
		text.appendChar('\n');
	}
	release(chain);
	return true;
}

void CErrorChain::logAndRelease(CErrorChain* chain)
{
	log(chain);
	release(chain);
}

void CErrorChain::release(CErrorChain* chain)
{
	zemDelete(chain);
}

void printErrorChain(CErrorChain** chain)
{
	if (chain == nullptr || *chain == nullptr)
		return;
	// A chain started without a message has an empty first line; it is deleted below without being
	// printed.
	if ((*chain)->lineCount() > 0 && !(*chain)->line(0).isEmpty())
		CErrorChain::print(*chain);
	CErrorChain::release(*chain);
}

void takeErrorText(CString& text, CErrorChain** chain)
{
	if (chain == nullptr || *chain == nullptr)
	{
		text.setLength(0, false);
		return;
	}
	text = CErrorChain::getText(*chain);
	CErrorChain::release(*chain);
}

} // namespace zem

/*
 * Keeps a two-way table of names and numeric ids, loaded from a text file of "id;name" lines and
 * saved in the same form. open clears the table, then locks and reads the file; getId looks a name
 * up or adds it, and save writes the table out. m_ids points at keys stored inside the nodes of
 * m_names, so both maps are filled and cleared together.
 */
#include "Core/CProfilerList.h"

#include "Core/CErrorChain.h"
#include "Core/CFileReader.h"
#include "Core/CTextReader.h"
#include "Core/CTextWriter.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/CProfilerList");

CProfilerList::~CProfilerList()
{
	releaseFile();
}

void CProfilerList::releaseFile()
{
	zemDelete(m_file);
	m_file = nullptr;
}

CErrorChain* CProfilerList::open(std::int32_t lockTimeoutMs)
{
	m_ids.clear();
	m_names.clear();
	m_highestId = -1;
	releaseFile();
	m_file = zemNew<CFileReader>();
	if (CErrorChain* error = m_file->open(m_path, true))
	{
		releaseFile();
		return ZEM_PASS_UP(error);
	}
	bool locked = false;
	if (CErrorChain* error = m_file->lock(&locked, lockTimeoutMs, kLockPollMs))
	{
		releaseFile();
		return ZEM_PASS_UP(error);
	}
	if (!locked)
	{
		releaseFile();
		return ZEM_ERROR(nullptr, "@zemstr_CProfilerList_open File was not locked.");
	}
	if (CErrorChain* error = read())
	{
		releaseFile();
		return ZEM_PASS_UP(error);
	}
	// A negative timeout closes the file after reading. Otherwise m_file stays open for save to
	// pass on to its writer.
	if (lockTimeoutMs < 0)
	{
		CErrorChain* error = m_file->close();
		releaseFile();
		return ZEM_PASS_UP(error);
	}
	return nullptr;
}

void CProfilerList::enter(const CString& idText, const CString& name)
{
	const std::int32_t id = idText.toInt(0);
	auto* node = m_names.findOrInsert(name);
	node->value = id;
	m_ids[id] = &node->key;
	if (id > m_highestId)
		m_highestId = id;
}

CErrorChain* CProfilerList::read()
{
	CTextReader reader;
	if (CErrorChain* error = reader.open(*m_file, false, CTextReader::kEncodingUTF8))
		return ZEM_PASS_UP(error);
	reader.setNewlinesAreBlanks(false);
	CString field;
	CString fields[2];
	int counted = 0;
	for (;;)
	{
		const std::int32_t c = reader.readRawChar();
		const bool lineEnd = c == '\n' || c == 0;
		if (c != ';' && !lineEnd)
		{
			CTextReader::appendCodePoint(field, c);
			continue;
		}
		// A semicolon counts even an empty field, while a blank line counts none and enters
		// nothing. Fields after the second are counted but not kept.
		if (!field.isEmpty() || c == ';')
		{
			if (counted < 2)
				fields[counted] = field;
			++counted;
		}
		field = CString();
		if (lineEnd)
		{
			// fields[1] may still hold the name of an earlier line, so "7;" with its count of 1
			// gets an empty name instead.
			if (counted > 0)
				enter(fields[0], counted > 1 ? fields[1] : CString());
			counted = 0;
			if (c == 0)
				return nullptr;
		}
	}
}

std::int32_t CProfilerList::getId(const CString& name)
{
	if (const std::int32_t* id = m_names.findValue(name))
		return *id;
	// After a highest id of 7 the new name gets 8; in an empty table the first one gets 0.
	const std::int32_t id = ++m_highestId;
	auto* node = m_names.findOrInsert(name);
	node->value = id;
	m_ids[id] = &node->key;
	return id;
}

CErrorChain* CProfilerList::save()
{
	CTextWriter writer("\n");
	CErrorChain* error = m_file != nullptr ? writer.inherit(*m_file) : writer.open(m_path);
	// Released whether or not the writer took over, so the next save without an open goes by the
	// path.
	releaseFile();
	if (error != nullptr)
		return ZEM_PASS_UP(error);
	for (const auto& entry : m_ids)
	{
		CString line = CString::fromInt(entry.key);
		line.append(";");
		line.append(*entry.value);
		if (CErrorChain* lineError = writer.writeLine(line, true))
			return ZEM_PASS_UP(lineError);
	}
	return ZEM_PASS_UP(writer.close(true));
}

} // namespace zem

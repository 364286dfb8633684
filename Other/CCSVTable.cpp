/*
 * Turns delimited text into rows of cells and back. Loading passes each line to parseLine, which
 * appends one row even for a blank or comment-only line, and counts cells against a limit for the
 * whole table. Saving sends each row through formatRow, which quotes whatever parseLine would
 * otherwise take for syntax. Sorting orders small key records first and then moves the row
 * pointers.
 */
#include "Other/CCSVTable.h"

#include "Core/CErrorChain.h"
#include "Core/COutputStream.h"
#include "Core/CTextReaderLine.h"

#include <cstdlib>

ZEM_ERROR_SOURCE("Other/CCSVTable");

namespace zem {

namespace {

constexpr std::int32_t kWorkBufferBytes = 16384;

void appendCodePoint(CString& text, char32_t c)
{
	// Text stays 8-bit until the first code point above 255 and is wide from then on, so the width
	// is tested again before storing.
	const int n = text.length();
	if (!text.isWide() && c > 255)
		text.makeWide(n);
	text.setLength(n + 1, true);
	if (text.isWide())
		text.wideChars()[n] = c;
	else
		text.narrowChars()[n] = static_cast<std::uint8_t>(c);
}

bool containsChar(const CString& text, char32_t c)
{
	for (int i = 0; i < text.length(); ++i)
	{
		if (text.charAt(i) == c)
			return true;
	}
	return false;
}

struct CSortKey
{
	int index;
	double key;
};

int compareKeys(const CSortKey& a, const CSortKey& b)
{
	if (a.key != b.key)
		return a.key < b.key ? -1 : 1;
	// qsort does not promise to keep equal elements in order, so the original index decides ties.
	return a.index < b.index ? -1 : (a.index > b.index ? 1 : 0);
}

int compareAscending(const void* a, const void* b)
{
	return compareKeys(*static_cast<const CSortKey*>(a), *static_cast<const CSortKey*>(b));
}

int compareDescending(const void* a, const void* b)
{
	const CSortKey& x = *static_cast<const CSortKey*>(a);
	const CSortKey& y = *static_cast<const CSortKey*>(b);
	// Only the key comparison is reversed. Swapping the arguments of compareKeys would reverse the
	// order of equal rows too.
	if (x.key != y.key)
		return x.key > y.key ? -1 : 1;
	return x.index < y.index ? -1 : (x.index > y.index ? 1 : 0);
}

} // namespace

CStringList* CCSVTable::addRow()
{
	return m_rows.addNew();
}

const CString* CCSVTable::cell(int row, int column) const
{
	if (row < 0 || row >= m_rows.count() || m_rows[row] == nullptr)
		return nullptr;
	const CStringList& cells = *m_rows[row];
	return column >= 0 && column < cells.count() ? cells[column] : nullptr;
}

int CCSVTable::cellCount() const
{
	int count = 0;
	for (const CStringList* row : m_rows)
		count += row != nullptr ? row->count() : 0;
	return count;
}

CErrorChain* CCSVTable::load(const CString& path)
{
	CTextReaderLine reader;
	if (CErrorChain* error = reader.openDetected(path, CTextReaderLine::kEncodingUTF8, kWorkBufferBytes))
		return ZEM_PASS_UP(error);
	std::int64_t size = 0;
	if (CErrorChain* error = reader.file().getSize(&size))
		return ZEM_PASS_UP(error);
	if (size > kMaxFileBytes)
		return ZEM_ERROR(nullptr, "@zemstr_CCSVTable_load_FileTooLarge The CSV file '%1' is larger than %2 bytes.", path,
			CString::fromInt64(kMaxFileBytes));
	// No line can hold more characters than the file has bytes.
	reader.setMaxLineChars(static_cast<std::int32_t>(size) + 1);
	// Cells already in the table count towards the limit, so repeated loads cannot exceed it
	// together.
	int cells = cellCount();
	CString line;
	for (;;)
	{
		std::int32_t terminator = 0;
		if (CErrorChain* error = reader.readLine(line, &terminator))
			return ZEM_PASS_UP(error);
		// The text after a final line feed is empty; a last line without one still counts.
		if (terminator == 0 && line.isEmpty())
			return nullptr;
		const bool complete = parseLine(line, kMaxCells - cells);
		// The last row is the one parseLine has just added; it adds one even when it returns
		// false.
		cells += m_rows[m_rows.count() - 1]->count();
		if (!complete)
			return ZEM_ERROR(nullptr, "@zemstr_CCSVTable_load_TooManyCells The CSV file '%1' holds more than %2 cells.", path,
				CString::fromInt(kMaxCells));
		if (terminator == 0)
			return nullptr;
	}
}

bool CCSVTable::parseLine(const CString& line, int maxCells)
{
	CStringList* row = nullptr;
	CString cell;
	bool inQuotes = false;
	bool afterClosingQuote = false;
	auto endCell = [&]()
	{
		if (row == nullptr)
			row = addRow();
		row->add(cell.trimmed());
		cell = CString();
	};
	for (int i = 0; i < line.length(); ++i)
	{
		const char32_t c = line.charAt(i);
		if (c == '"')
		{
			if (inQuotes)
			{
				inQuotes = false;
				afterClosingQuote = true;
			}
			else
			{
				inQuotes = true;
				// A quote straight after a closing one is a doubled quote: it reopens the quoted
				// part and adds one '"', so "a""b" reads as a"b. Any other character in between
				// clears the flag.
				if (afterClosingQuote)
					appendCodePoint(cell, '"');
				afterClosingQuote = false;
			}
			continue;
		}
		afterClosingQuote = false;
		// Inside quotes the separators and '#' are plain text. The quote state is local, so an
		// unclosed quote ends with its line.
		if (inQuotes)
			appendCodePoint(cell, c);
		else if (c == '#')
			break;
		else if (c == ',' || c == ';')
		{
			endCell();
			// A separator means another cell follows, so a full row fails here. With maxCells 2,
			// "a;b;c" stops after a and b, while "a;b" reaches the end and passes.
			if (row->count() >= maxCells)
				return false;
		}
		else
			appendCodePoint(cell, c);
	}
	endCell();
	return row->count() <= maxCells;
}

void CCSVTable::sort(int column, bool ascending)
{
	const int count = m_rows.count();
	if (count == 0)
		return;
	CArray<CSortKey> keys;
	keys.ensureCapacity(count);
	for (int i = 0; i < count; ++i)
	{
		const CStringList* row = m_rows[i];
		double key = 0.0;
		if (row != nullptr && column >= 0 && column < row->count())
			key = (*row)[column]->toDouble(nullptr, 0.0);
		// NaN compares unequal to everything, itself included, and would leave qsort without a
		// consistent order.
		if (key != key)
			key = 0.0;
		keys.add(CSortKey{i, key});
	}
	std::qsort(keys.items(), static_cast<std::size_t>(count), sizeof(CSortKey),
		ascending ? compareAscending : compareDescending);
	// The rows change owner in the new order; none is copied.
	CArray<CStringList*> old;
	old.ensureCapacity(count);
	for (CStringList* row : m_rows)
		old.add(row);
	// The list has to give up its rows before they are added again, or two entries would own the
	// same row. Descending keys 2, 5, 2 put the old rows back as 1, 0, 2.
	while (m_rows.count() > 0)
		m_rows.takeAt(m_rows.count() - 1);
	for (const CSortKey& key : keys)
		m_rows.addOwned(old[key.index]);
}

CString CCSVTable::formatRow(const CStringList& row)
{
	CString line;
	for (int i = 0; i < row.count(); ++i)
	{
		if (i > 0)
			line.append(";");
		const CString& cell = row[i] != nullptr ? *row[i] : emptyString;
		// Tested first because such a cell needs its quotes doubled as well as the outer pair,
		// which also covers any separators in it: a"b;c becomes "a""b;c".
		if (containsChar(cell, '"'))
		{
			CString doubled = cell;
			stringReplaceAll(doubled, "\"", "\"\"");
			line.append("\"");
			line.append(doubled);
			line.append("\"");
		}
		else if (containsChar(cell, ',') || containsChar(cell, ';') || containsChar(cell, '#'))
		{
			line.append("\"");
			line.append(cell);
			line.append("\"");
		}
		else
			line.append(cell);
	}
	line.append("\r\n");
	return line;
}

void CCSVTable::save(COutputStream& stream) const
{
	for (const CStringList* row : m_rows)
	{
		// A null row is written as a bare CR LF, so the rows after it keep their line positions.
		const CString line = formatRow(row != nullptr ? *row : CStringList());
		CErrorChain* error = line.isWide() ? stream.writeTextWide(line.wideChars(), false)
										   : stream.writeText(line.c_str(), false);
		CErrorChain::logAndRelease(ZEM_PASS_UP(error));
	}
}

} // namespace zem

#pragma once

#include "Core/CPtrList.h"
#include "Core/CStringList.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class COutputStream;

// A table of text cells read from and written to comma-separated-value files. ',' and ';'
// both separate cells, '"' quotes, '#' outside quotes starts a comment. Rows may differ in
// length; callers read and fill rows and cells directly.
class CCSVTable
{
public:
	// Limits for files from outside: every cell costs far more memory than its bytes.
	static constexpr std::int64_t kMaxFileBytes = 16 << 20;
	static constexpr std::int32_t kMaxCells = 1 << 20;

	CCSVTable() = default;
	CCSVTable(const CCSVTable&) = delete;
	CCSVTable& operator=(const CCSVTable&) = delete;

	// Appends the file's rows; rows read before a failure stay. UTF-8 unless a byte-order
	// mark names UTF-16 or UTF-32 (little-endian); bytes that are not UTF-8 read as 8-bit
	// characters.
	[[nodiscard]] CErrorChain* load(const CString& path);
	// Cells separated by ';', rows ended by CR LF, text as UTF-8. Write failures are logged
	// row by row; the next row is still written.
	void save(COutputStream& stream) const;

	CStringList* addRow();
	// By the numeric value of one column (0 when missing or not a number). Equal keys keep
	// their order.
	void sort(int column, bool ascending);

	CPtrList<CStringList>& rows() { return m_rows; }
	const CPtrList<CStringList>& rows() const { return m_rows; }
	int rowCount() const { return m_rows.count(); }
	// Null when either index is out of range.
	const CString* cell(int row, int column) const;

	// One line (without its line end) as a new row; false when the row would hold more
	// than maxCells cells (the row then stops there).
	bool parseLine(const CString& line, int maxCells = kMaxCells);
	// One row as a line with its CR LF.
	static CString formatRow(const CStringList& row);

private:
	int cellCount() const;

	CPtrList<CStringList> m_rows;
};

} // namespace zem

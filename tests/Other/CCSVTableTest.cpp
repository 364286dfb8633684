/*
 * Loads CSV text from temporary files into tables, saves tables to bytes, and compares both with
 * plain nested vectors of UTF-8 strings. Input goes from a string through a file into load, output
 * from save through a sequential buffer into a string, so the tests control and see exact bytes.
 * Other tests sort, read files made by Python's csv module, go past the limits and load random
 * data. A load adds to what the table holds, and a failed one can leave rows behind, so most
 * checks start from a new table.
 */
#include "Other/CCSVTable.h"

#include "Core/CErrorChain.h"
#include "Core/CFileWriter.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::TempFolder;
using zem_test::takeMessage;
using zem_test::utf8Of;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A row without cells becomes an empty vector, which is not equal to a row with one empty cell.
// The sort test relies on that difference.
Rows rowsOf(const CCSVTable& table)
{
	Rows rows;
	for (const CStringList* row : table.rows())
	{
		rows.emplace_back();
		for (const CString* cell : *row)
			rows.back().push_back(utf8Of(*cell));
	}
	return rows;
}

Rows loadText(const std::string& content)
{
	TempFolder folder;
	folder.write("t.csv", content);
	CCSVTable table;
	EXPECT_EQ(takeMessage(table.load(folder.string("t.csv"))), "");
	return rowsOf(table);
}

std::string saveText(const CCSVTable& table)
{
	CWriteSeqBuffer buffer;
	table.save(buffer);
	// copyTo fills memory the caller provides, so the string must have its full size first.
	std::string bytes(static_cast<std::size_t>(buffer.getSize()), '\0');
	buffer.copyTo(bytes.data());
	return bytes;
}

// An empty cell list still adds a row, one with no cells.
void fillRow(CCSVTable& table, std::initializer_list<const char*> cells)
{
	CStringList* row = table.addRow();
	for (const char* cell : cells)
	{
		CString text;
		text.assignUTF8(cell);
		row->add(text);
	}
}

} // namespace

TEST(CCSVTable, ParsesLinesIntoCells)
{
	struct Case
	{
		const char* input;
		Rows expected;
	};
	// Quotes switch a state on and off and may do so mid-cell, so "a"b"c" gives abc; a doubled
	// quote inside them is a literal one. Blanks at a cell's ends go even when quoted. A lone
	// carriage return is dropped, a line with just a comment gives one empty cell, and a last line
	// needs no line feed. Some literals are split in two because a hex escape would otherwise
	// swallow a following c or 5 as a further digit.
	const Case cases[] = {
		{"a,b;c\n", {{"a", "b", "c"}}},
		{"\"  a  \"\n", {{"a"}}},
		{"  x  ,\ty\t\n", {{"x", "y"}}},
		{"\"say \"\"hi\"\"\"\n", {{"say \"hi\""}}},
		{"\"a,b;c#d\",e\n", {{"a,b;c#d", "e"}}},
		{"1,2 # note\n", {{"1", "2"}}},
		{"#only a comment\n\n", {{""}, {""}}},
		{"a,\n", {{"a", ""}}},
		{"a\r\nb\n", {{"a"}, {"b"}}},
		{"a\rb\n", {{"ab"}}},
		{"\"a\"b\"c\"\n", {{"abc"}}},
		{"\"a\"\"b\"\n", {{"a\"b"}}},
		{"\"unclosed,cell\n", {{"unclosed,cell"}}},
		{"a\nlast", {{"a"}, {"last"}}},
		{"a\nlast;x\r", {{"a"}, {"last", "x"}}},
		{"", {}},
		{"\n", {{""}}},
		{"\xEF\xBB\xBF" "caf\xC3\xA9,1\n", {{"caf\xC3\xA9", "1"}}},
		// Bytes that are not UTF-8 keep their 8-bit values (Latin-1 é).
		{"caf\xE9,\xE9\n", {{"caf\xC3\xA9", "\xC3\xA9"}}},
		{"\xE2\x82\xAC" "5;x\n", {{"\xE2\x82\xAC" "5", "x"}}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.input);
		EXPECT_EQ(loadText(c.input), c.expected);
	}
	// A zero byte inside the data is dropped, not taken as the end.
	EXPECT_EQ(loadText(std::string("a\0b\n", 4)), (Rows{{"ab"}}));
}

TEST(CCSVTable, ReadsEncodingsNamedByByteOrderMark)
{
	// "é€,x" then a line feed, in UTF-16 LE and UTF-32 LE.
	const std::string utf16("\xFF\xFE\xE9\x00\xAC\x20,\x00x\x00\n\x00", 12);
	// This mark, FF FE 00 00, begins with the UTF-16 LE mark FF FE, so the longer one has to be
	// recognised first. The length is 4 bytes of mark plus 5 characters of 4 bytes, 24.
	const std::string utf32("\xFF\xFE\x00\x00\xE9\x00\x00\x00\xAC\x20\x00\x00,\x00\x00\x00x\x00\x00\x00\n\x00\x00\x00", 24);
	const Rows expected{{"\xC3\xA9\xE2\x82\xAC", "x"}};
	EXPECT_EQ(loadText(utf16), expected);
	EXPECT_EQ(loadText(utf32), expected);
}

TEST(CCSVTable, LoadAppendsAndReportsMissingFile)
{
	TempFolder folder;
	folder.write("t.csv", "1;2\n");
	CCSVTable table;
	fillRow(table, {"first"});
	ASSERT_EQ(takeMessage(table.load(folder.string("t.csv"))), "");
	EXPECT_EQ(rowsOf(table), (Rows{{"first"}, {"1", "2"}}));
	// The failed load must leave the two existing rows alone, and its error text names both the
	// table and the line reader beneath it.
	CErrorChain* error = table.load(folder.string("missing.csv"));
	ASSERT_NE(error, nullptr);
	const std::string text = utf8Of(CErrorChain::getText(error));
	// The caller owns the error, so it is released here, after its text has been taken.
	CErrorChain::release(error);
	EXPECT_NE(text.find("Unable to open file"), std::string::npos);
	EXPECT_NE(text.find("Other/CCSVTable"), std::string::npos);
	EXPECT_NE(text.find("Core/CTextReaderLine"), std::string::npos);
	EXPECT_EQ(table.rowCount(), 2);
}

// Cells are joined by semicolons, yet a comma, a quote or a # also forces quoting, because load
// treats those characters specially too. Leading =, +, - and @ are written as they are. A row
// without cells becomes an empty line.
TEST(CCSVTable, SavesQuotedCellsWithCrLf)
{
	CCSVTable table;
	fillRow(table, {"a", "b;c", "d"});
	fillRow(table, {"say \"hi\"", "x,y", "#tag"});
	fillRow(table, {"=1+2", "+3", "-4", "@x"});
	fillRow(table, {});
	fillRow(table, {"caf\xC3\xA9", "\xE2\x82\xAC"});
	EXPECT_EQ(saveText(table),
		"a;\"b;c\";d\r\n"
		"\"say \"\"hi\"\"\";\"x,y\";\"#tag\"\r\n"
		"=1+2;+3;-4;@x\r\n"
		"\r\n"
		"caf\xC3\xA9;\xE2\x82\xAC\r\n");
}

// The rows avoid two forms that do not survive the trip: a row without cells would come back with
// one empty cell, and blanks at a cell's ends would be trimmed.
TEST(CCSVTable, SaveAndLoadGiveTheSameTable)
{
	CCSVTable table;
	fillRow(table, {"1.5", "caf\xC3\xA9", "\xE2\x82\xAC 12", "\xF0\x9F\x8E\xB5"});
	fillRow(table, {"a \"quoted\" word", "semi;colon", "com,ma", "hash # sign"});
	fillRow(table, {"", "", "trailing empty", ""});
	fillRow(table, {"=SUM(A1)", "-2", "+1", "@home"});
	fillRow(table, {"\xC3\xBF\xC3\x80", "end"});
	TempFolder folder;
	const std::string bytes = saveText(table);
	folder.write("round.csv", bytes);
	CCSVTable loaded;
	ASSERT_EQ(takeMessage(loaded.load(folder.string("round.csv"))), "");
	EXPECT_EQ(rowsOf(loaded), rowsOf(table));
	// The row counts must match before the loop, which uses the saved table's indices on the
	// loaded one.
	ASSERT_EQ(loaded.rowCount(), table.rowCount());
	for (int r = 0; r < table.rowCount(); ++r)
	{
		for (int c = 0; c < table.rows()[r]->count(); ++c)
			EXPECT_TRUE(loaded.cell(r, c)->equals(*table.cell(r, c))) << r << "," << c;
	}
}

// Keys compare as numbers, so 9 comes before 10, and -2e1 counts as -20. A cell that is no number,
// or is not there, has key 0.
TEST(CCSVTable, SortsByNumericKey)
{
	CCSVTable table;
	fillRow(table, {"10", "a"});
	fillRow(table, {"9", "b"});
	fillRow(table, {"abc", "c"});
	fillRow(table, {});
	// parseLine adds its row itself; the quotes keep 1,5 together as one cell.
	table.parseLine(CString("\"1,5\";d"));
	fillRow(table, {"-2e1", "e"});
	table.sort(0, true);
	Rows rows = rowsOf(table);
	ASSERT_EQ(rows.size(), 6u);
	EXPECT_EQ(rows[0], (std::vector<std::string>{"-2e1", "e"}));
	// The two rows with key 0 (not a number, no cell) in their old order.
	EXPECT_EQ(rows[1], (std::vector<std::string>{"abc", "c"}));
	EXPECT_TRUE(rows[2].empty());
	EXPECT_EQ(rows[3], (std::vector<std::string>{"1,5", "d"}));
	EXPECT_EQ(rows[4][0], "9");
	EXPECT_EQ(rows[5][0], "10");
	// No cell in column 1 is a number, so the keys tie and the order must stay as it was, in
	// descending direction too.
	table.sort(1, false);
	EXPECT_EQ(rowsOf(table).front(), (std::vector<std::string>{"-2e1", "e"}));
	table.sort(0, false);
	EXPECT_EQ(rowsOf(table).front()[0], "10");
	CCSVTable empty;
	empty.sort(0, true);
	EXPECT_EQ(empty.rowCount(), 0);
}

TEST(CCSVTable, LoadsFileWrittenByPythonCsv)
{
	if (std::system("python3 -c pass >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "python3 is missing";
	TempFolder folder;
	const std::string script = folder.file("write.py");
	folder.write("write.py",
		"import csv, sys\n"
		"rows = [['name', 'value', 'note'],\n"
		"        ['caf\\u00e9', '1.5', 'say \"hi\"'],\n"
		"        ['\\u20ac', '-2', 'a,b;c'],\n"
		"        ['', '=1+2', 'last']]\n"
		"with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:\n"
		"    csv.writer(f).writerows(rows)\n"
		"with open(sys.argv[2], 'w', newline='', encoding='utf-8-sig') as f:\n"
		"    csv.writer(f, delimiter=';', quoting=csv.QUOTE_ALL).writerows(rows)\n");
	const std::string command =
		"python3 '" + script + "' '" + folder.file("plain.csv") + "' '" + folder.file("bom.csv") + "'";
	ASSERT_EQ(std::system(command.c_str()), 0);
	const Rows expected{{"name", "value", "note"}, {"caf\xC3\xA9", "1.5", "say \"hi\""},
		{"\xE2\x82\xAC", "-2", "a,b;c"}, {"", "=1+2", "last"}};
	for (const char* name : {"plain.csv", "bom.csv"})
	{
		SCOPED_TRACE(name);
		CCSVTable table;
		ASSERT_EQ(takeMessage(table.load(folder.string(name))), "");
		EXPECT_EQ(rowsOf(table), expected);
	}
}

TEST(CCSVTable, RefusesTablesBeyondTheLimits)
{
	TempFolder folder;
	// N commas separate N + 1 cells, so the second line alone goes over the limit, after the first
	// row has been stored.
	folder.write("cells.csv", "a\n" + std::string(CCSVTable::kMaxCells + 10, ',') + "\n");
	CCSVTable table;
	const std::string message = takeMessage(table.load(folder.string("cells.csv")));
	EXPECT_NE(message.find("holds more than"), std::string::npos) << message;
	// The row being parsed when the limit was hit may or may not remain, hence at most 2.
	EXPECT_LE(table.rows().count(), 2);
	EXPECT_EQ(rowsOf(table).front(), (std::vector<std::string>{"a"}));
	{
		CFileWriter writer;
		ASSERT_EQ(takeMessage(writer.open(folder.string("big.csv"))), "");
		// Writing one byte at position kMaxFileBytes makes the file exactly one byte too long
		// without writing the rest. The enclosing block ends the writer's life before the load.
		ASSERT_EQ(takeMessage(writer.setPosition(CCSVTable::kMaxFileBytes)), "");
		ASSERT_EQ(takeMessage(writer.write("x", 1)), "");
	}
	CCSVTable big;
	EXPECT_NE(takeMessage(big.load(folder.string("big.csv"))).find("larger than"), std::string::npos);
	// No row may exist: the size is refused before any parsing.
	EXPECT_EQ(big.rowCount(), 0);
}

TEST(CCSVTable, FuzzedFilesLoadCleanly)
{
	// Mutations of a valid table plus raw noise; every load must end in rows or an error.
	const std::string seedText = "a,\"b;c\"\r\n\"x\"\"y\",#c\n\xC3\xA9;\xE2\x82\xAC;\xF0\x9F\x8E\xB5\n1;2;3";
	const char alphabet[] = {',', ';', '"', '#', '\n', '\r', ' ', 'a', '\0', '\xC3', '\xA9', '\xE2', '\xFF', '\xFE', '\xEF'};
	std::mt19937 random(20240531u);
	TempFolder folder;
	const CString path = folder.string("fuzz.csv");
	for (int round = 0; round < 3000; ++round)
	{
		std::string data = seedText;
		// Every third round replaces the seed text by 0 to 199 random bytes; the others keep it,
		// so that quotes and separators stay mostly well formed.
		if (round % 3 == 0)
			data.assign(random() % 200, '\0');
		for (char& byte : data)
		{
			if (round % 3 == 0)
				byte = static_cast<char>(random());
		}
		const int edits = static_cast<int>(random() % 8);
		// An empty noise string has no position to edit, and the modulo would divide by zero. The
		// position is drawn anew each time because an insert changes the size.
		for (int e = 0; e < edits && !data.empty(); ++e)
		{
			const std::size_t at = random() % data.size();
			if (random() % 2 == 0)
				data[at] = alphabet[random() % sizeof(alphabet)];
			else
				data.insert(at, 1, alphabet[random() % sizeof(alphabet)]);
		}
		folder.write("fuzz.csv", data);
		CCSVTable table;
		CErrorChain* error = table.load(path);
		// This runs after a successful load too, when the error is null.
		CErrorChain::release(error);
		int cells = 0;
		for (const CStringList* row : table.rows())
			cells += row->count();
		// A row starts with one cell and a further cell costs at least one separator byte, so
		// cells cannot exceed bytes plus rows: "a,b;c" and a line feed make 3 cells from 6 bytes
		// and 1 row. Saving afterwards runs the writer on whatever was loaded, even after an
		// error.
		ASSERT_LE(cells, static_cast<int>(data.size()) + table.rowCount()) << round;
		(void)saveText(table);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

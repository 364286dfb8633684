/*
 * Checks the binary form that CXmlCompiler makes of an XML text, and the messages it gives for XML
 * it refuses. One test compares exact bytes; most others send the compiled bytes through
 * CCompiledXmlDumper and compare its readable text, so they depend on both classes agreeing about
 * the format. Accepted input goes through compileOk(), which dumpOf() builds on, and refused input
 * through compileError(). A document compiles to a table of shared strings followed by a tree that
 * refers to them by index.
 */
#include "tools/zemxmlc/CCompiledXmlDumper.h"
#include "tools/zemxmlc/CXmlCompiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::tools::CCompiledXmlDumper;
using zem::tools::CXmlCompiler;

namespace {

// Uses EXPECT because the ASSERT macros need a function returning void. After a failure the caller
// therefore carries on with whatever bytes were left.
std::vector<std::uint8_t> compileOk(const std::string& xml)
{
	CXmlCompiler compiler;
	std::vector<std::uint8_t> bytes;
	std::string error;
	EXPECT_TRUE(compiler.compile(xml, bytes, error)) << error;
	return bytes;
}

std::string dumpOf(const std::string& xml)
{
	std::string text;
	std::string error;
	EXPECT_TRUE(CCompiledXmlDumper().dump(compileOk(xml), text, error)) << error;
	return text;
}

std::string compileError(const std::string& xml)
{
	CXmlCompiler compiler;
	// Filled beforehand, so that the check for empty bytes proves a failed compile clears its
	// output.
	std::vector<std::uint8_t> bytes = {1, 2, 3};
	std::string error;
	EXPECT_FALSE(compiler.compile(xml, bytes, error)) << xml;
	EXPECT_TRUE(bytes.empty());
	return error;
}

// Leaves the start tag open, so the caller must add either "/>" or a body and an end tag. The
// names a0, a1 and so on are all distinct while the values share the empty string, so each
// attribute adds exactly one string.
std::string manyAttributes(std::size_t count)
{
	std::string xml = "<a";
	for (std::size_t i = 0; i < count; ++i)
		xml += " a" + std::to_string(i) + "=''";
	return xml;
}

} // namespace

TEST(CXmlCompiler, GoldenBytesOfASmallDocument)
{
	// Numbers are little-endian. Offsets count from the start of the offset table: nine of 4 bytes
	// put the first string at 36, and "ui:knob" with its NUL takes 8 bytes, from 41 to 49. In the
	// tree an element is a zero byte, a 16-bit attribute count, index pairs for name and value,
	// then a 16-bit child count. The root's own name is not stored.
	const std::vector<std::uint8_t> expected = {
		9, 0, 0, 0, // strings
		70, 0, 0, 0, // block size: 9 offsets + 34 bytes of strings
		36, 0, 0, 0, 37, 0, 0, 0, 39, 0, 0, 0, 41, 0, 0, 0, 49, 0, 0, 0,
		51, 0, 0, 0, 53, 0, 0, 0, 61, 0, 0, 0, 67, 0, 0, 0,
		0, // 0 ""
		'a', 0, // 1
		'1', 0, // 2
		'u', 'i', ':', 'k', 'n', 'o', 'b', 0, // 3
		'k', 0, // 4
		'2', 0, // 5
		'c', 'o', 'n', 't', 'e', 'n', 't', 0, // 6
		'v', 'a', 'l', 'u', 'e', 0, // 7
		'h', 'i', 0, // 8
		0, 0, 0, 0, // root entry
		0, 1, 0, 1, 0, 2, 0, // element, a="1"
		1, 0, 3, 0, 4, 0, // one child: ui:knob named k
		0, 1, 0, 1, 0, 5, 0, // element, a="2" ("name" is the entry's)
		1, 0, 6, 0, 6, 0, // one child: content named content
		0, 1, 0, 7, 0, 8, 0, 0, 0, // element, value="hi", no children
	};
	EXPECT_EQ(compileOk("<root a=\"1\"><ui:knob name=\"k\" a=\"2\">hi</ui:knob></root>"), expected);
}

TEST(CXmlCompiler, EachStringIsStoredOnce)
{
	// Ten uses share three strings besides the empty one, numbered in the order they are first
	// met. The root's name does not count, so "r" comes last, from v='r'.
	const std::string dump = dumpOf("<r x='v'><v x='x' name='v'><v name='x' v='r'/></v></r>");
	EXPECT_EQ(dump,
		"strings 4\n"
		"  0 \"\"\n"
		"  1 \"x\"\n"
		"  2 \"v\"\n"
		"  3 \"r\"\n"
		"root 0 0\n"
		"element\n"
		"  attr \"x\" \"v\"\n"
		"  child \"v\" \"v\"\n"
		"    element\n"
		"      attr \"x\" \"x\"\n"
		"      child \"v\" \"x\"\n"
		"        element\n"
		"          attr \"v\" \"r\"\n");
}

TEST(CXmlCompiler, TextBecomesContentChildrenInPlace)
{
	// Runs of blanks are layout; a comment does not split a text; entities are decoded.
	const std::string dump = dumpOf("<r>\n  <a/>\n  one <!-- c --> &amp; <![CDATA[<two>]]><b/>  \n</r>");
	// The text keeps its leading line break and blanks because it is not blank as a whole.
	// Dropping the comment joins the blanks on both sides of it, hence two spaces after "one".
	EXPECT_NE(dump.find(
				  "  child \"a\" \"\"\n"
				  "    element\n"
				  "  child \"content\" \"content\"\n"
				  "    element\n"
				  "      attr \"value\" \"\\n  one  & <two>\"\n"
				  "  child \"b\" \"\"\n"
				  "    element\n"),
		std::string::npos)
		<< dump;
	// The blanks between <b/> and </r> must not become a content child.
	EXPECT_EQ(dump.find("attr \"value\" \"  \\n\""), std::string::npos) << dump;
}

TEST(CXmlCompiler, TemplatesBecomeDataNodes)
{
	const std::string dump = dumpOf(
		"<ui>"
		"<template name='ui:button'><ui:button-base name='ignored' x='1'><template name='inner'><core:timer/></template></ui:button-base></template>"
		"<ui:ui-event-bridge name='ui'/>"
		"</ui>");
	// The name on a template's inner element is dropped: its entry has an empty name and "ignored"
	// is not among the strings. The last number is the size of the data in bytes. For core:timer
	// it is 4 for the entry and 5 for an element with no attributes or children, so 9.
	EXPECT_EQ(dump,
		"strings 10\n"
		"  0 \"\"\n"
		"  1 \"template\"\n"
		"  2 \"ui:button\"\n"
		"  3 \"ui:button-base\"\n"
		"  4 \"x\"\n"
		"  5 \"1\"\n"
		"  6 \"inner\"\n"
		"  7 \"core:timer\"\n"
		"  8 \"ui:ui-event-bridge\"\n"
		"  9 \"ui\"\n"
		"root 0 0\n"
		"element\n"
		"  child \"template\" \"ui:button\"\n"
		"    data 1 \"ui:button-base\" 33\n"
		"      entry \"ui:button-base\" \"\"\n"
		"        element\n"
		"          attr \"x\" \"1\"\n"
		"          child \"template\" \"inner\"\n"
		"            data 1 \"core:timer\" 9\n"
		"              entry \"core:timer\" \"\"\n"
		"                element\n"
		"  child \"ui:ui-event-bridge\" \"ui\"\n"
		"    element\n");
}

TEST(CXmlCompiler, AttributesKeepTheirSourceOrder)
{
	// The name attribute is left out even on the root, while the empty value of m is kept.
	const std::string dump = dumpOf("<r z='1' a='2' name='n' m='' b='false'/>");
	EXPECT_NE(dump.find(
				  "element\n"
				  "  attr \"z\" \"1\"\n"
				  "  attr \"a\" \"2\"\n"
				  "  attr \"m\" \"\"\n"
				  "  attr \"b\" \"false\"\n"),
		std::string::npos)
		<< dump;
}

TEST(CXmlCompiler, LimitsOfTheFieldWidths)
{
	// 65,535 attribute names and the empty string fill the pool exactly.
	std::string xml = manyAttributes(65535);
	compileOk(xml + "/>");
	// The child's name "b" is one string too many for a full pool.
	EXPECT_NE(compileError(xml + "><b/></a>").find("more than 65536 distinct strings"), std::string::npos);
	// This input also has too many strings, so the test fixes which of the two limits is reported.
	EXPECT_NE(compileError(manyAttributes(65536) + "/>").find("more than 65535 attributes"), std::string::npos);

	// All children have the same name, so the string pool stays small and only the child count,
	// 65536, goes over its limit.
	std::string children = "<a>";
	for (int i = 0; i < 65536; ++i)
		children += "<b/>";
	EXPECT_NE(compileError(children + "</a>").find("more than 65535 children"), std::string::npos);
}

TEST(CXmlCompiler, RefusesWhatItCannotRepresent)
{
	const struct
	{
		// A std::string and not a plain pointer, so that a row can hold a NUL byte.
		std::string xml;
		// Part of the expected message, with the line number where the position matters. Among the
		// bad bytes, FF never occurs in UTF-8, C0 80 is an overlong form of NUL, and ED A0 80
		// encodes a surrogate.
		std::string message;
	} cases[] = {
		{"", "no root element"},
		{"   \n", "no root element"},
		{"<a>", "malformed XML"},
		{"<a></b>", "malformed XML"},
		{"<a x='1></a>", "malformed XML"},
		{"<a/><b/>", "more than one root element"},
		{"text<a/>", "text outside the root element"},
		{"<a/>text", "text outside the root element"},
		{"<a>\n<b x='1' x='2'/></a>", "line 2: <b>: duplicate attribute 'x'"},
		{"<a x='&#0;'/>", "character reference to NUL"},
		{"<a x='&#x000;'/>", "character reference to NUL"},
		{std::string("<a x='\0'/>", 9), "NUL byte"},
		{"<a x='\xFF'/>", "not valid UTF-8"},
		{"<a>\xC0\x80</a>", "not valid UTF-8"},
		{"<a x='\xED\xA0\x80'/>", "not valid UTF-8"},
		// Bad bytes are named at their own line, not at their element's.
		{"<a>\n\n<b>text\nmore \xFF</b></a>", "line 4: text is not valid UTF-8"},
		{"<a\nx='\xC3'/>", "line 2: text is not valid UTF-8"},
		// Only the five predefined entities exist: others are not kept as literal text.
		{"<a>\n<b x='&nbsp;'/></a>", "line 2: undeclared entity '&nbsp;'"},
		{"<a>\n\n&bogus;</a>", "line 3: undeclared entity '&bogus;'"},
		{"<a>&AMP;</a>", "undeclared entity '&AMP;'"},
		{"<a x='a & b'/>", "'&' that starts no reference"},
		{"<a>&#xZ1;</a>", "malformed character reference"},
		{"<?xml version='1.0' encoding='ISO-8859-1'?><a/>", "unsupported encoding"},
		{"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "DOCTYPE"},
		{"<template name='t'><a/></template>", "root element cannot be a template"},
		{"<a><template><b/></template></a>", "needs a non-empty \"name\""},
		{"<a><template name=''><b/></template></a>", "needs a non-empty \"name\""},
		{"<a><template name='t'/></a>", "exactly one element and no text"},
		{"<a><template name='t'><b/><c/></template></a>", "exactly one element and no text"},
		{"<a><template name='t'>x<b/></template></a>", "exactly one element and no text"},
		{"<a><template name='t' x='1'><b/></template></a>", "no attribute but \"name\""},
		{"<a><template name='t'><template name='u'><b/></template></template></a>", "cannot directly hold another template"},
	};
	for (const auto& c : cases)
	{
		const std::string error = compileError(c.xml);
		EXPECT_NE(error.find(c.message), std::string::npos) << c.xml << " gave: " << error;
	}
}

TEST(CXmlCompiler, ReferencesInCommentsAndLiteralSectionsAreText)
{
	// Predefined and numeric references expand; comments, CDATA and instructions hold any text.
	const std::string dump = dumpOf(
		"<r a='&lt;&gt;&amp;&quot;&apos;&#65;&#x42;'><!-- &nbsp; & --><?pi &bogus;?><![CDATA[&nbsp; &]]></r>");
	// The references 65 and hexadecimal 42, which is 66, expand to A and B.
	EXPECT_NE(dump.find("\"<>&\\\"'AB\""), std::string::npos) << dump; // the dump escapes quotes
	EXPECT_NE(dump.find("&nbsp; &"), std::string::npos) << dump;
}

TEST(CXmlCompiler, RefusesNestingDeeperThanTheLoaderShouldRecurse)
{
	std::string xml;
	// Both ends of the loop count, so this opens kMaxDepth + 2 elements.
	for (int i = 0; i <= CXmlCompiler::kMaxDepth + 1; ++i)
		xml += "<a>";
	// Closes as many as were opened; otherwise the XML would be malformed and the depth would not
	// be the only reason to refuse it.
	for (int i = 0; i <= CXmlCompiler::kMaxDepth + 1; ++i)
		xml += "</a>";
	EXPECT_NE(compileError(xml).find("nested deeper"), std::string::npos);
}

TEST(CXmlCompiler, AcceptsAByteOrderMarkAndUtf8Declaration)
{
	const std::vector<std::uint8_t> plain = compileOk("<a x='\xC3\xA9'/>");
	// Equal bytes show that neither the mark EF BB BF nor the declaration leaves a trace in the
	// output, and that the encoding name may be in lower case.
	EXPECT_EQ(compileOk("\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a x='\xC3\xA9'/>"), plain);
}

} // namespace
} // namespace ZEM_UNITY_ID

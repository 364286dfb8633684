/*
 * Makes preset banks from XML sources and checks the error texts, the converted values and the
 * banks embedded in the program. A source is parsed first, then made into a bank with the
 * parameter definitions of a shared converter tree, and for the embedded banks also written to
 * bytes. Errors carry the source's name and line, so the line layout of the XML strings in the
 * tests is part of what is expected.
 */
#include "tools/zempreset/CPresetBankMaker.h"

#include "Audio/CAudioPresetBank.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "support/ConverterTree.h"
#include "tools/zempreset/CPresetSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::tools::CPresetBankMaker;
using zem::tools::CPresetSource;

namespace {

// Gives each test its own converter tree, whose root supplies the definitions that a source refers
// to by path, such as audio.modMain.
class CPresetBankMakerTest : public ::testing::Test
{
protected:
	// The first error of reading and making a source, "" when both succeed.
	std::string makeError(const std::string& xml, zem::CAudioPresetBank* bank = nullptr)
	{
		CPresetSource source;
		std::string error;
		if (!source.parse(xml, "test.xml", error))
			return error;
		// A bank to build into when the caller wants only the error; callers that inspect the
		// result pass their own.
		zem::CAudioPresetBank made;
		if (!CPresetBankMaker::make(source, tree.root, bank != nullptr ? *bank : made, error))
			return error;
		return "";
	}

	zem_test::CConverterTree tree;
};

// A master bank over two keys with one preset whose threshold text is given.
std::string masterBank(const std::string& threshold, const std::string& extra = "", const std::string& name = "Loud")
{
	return "<preset-bank name=\"B\" id=\"zz99\" form=\"bank\" definitions=\"audio.modMain\" name-key=\"preset-name\" "
		   "group-count=\"8\" max-presets=\"2\">\n"
		   "<keys>modKespCompressor.threshold preset-name</keys>\n"
		   "<preset name=\"" + name + "\">\n"
		   "<value key=\"modKespCompressor.threshold\">" + threshold + "</value>\n"
		   "<value key=\"preset-name\">Loud</value>\n" + extra + "</preset>\n</preset-bank>\n";
}

TEST_F(CPresetBankMakerTest, RefusesWhatABuildMustNotShip)
{
	struct CCase
	{
		std::string xml;
		std::string error;
	};
	// The cases cover keys (unknown, not given, given twice), values (no number, out of range,
	// wrong separator), a name mismatch, an undefined parameter, too many presets and a malformed
	// head. A comma separates elements, so "-20," has an empty second element, which is why the
	// error quotes ''. In the list case the first tube name is accepted and the error names only
	// the second.
	const CCase cases[] = {
		{masterBank("-20", "<value key=\"modKespCompressor.ratio\">4:1</value>\n"),
			"test.xml:6: preset 'Loud': unknown key 'modKespCompressor.ratio'"},
		{"<preset-bank name=\"B\" id=\"zz99\" form=\"bank\" definitions=\"audio.modMain\" name-key=\"preset-name\" "
		 "group-count=\"8\" max-presets=\"2\">\n<keys>modKespCompressor.threshold preset-name</keys>\n"
		 "<preset name=\"Loud\">\n<value key=\"preset-name\">Loud</value>\n</preset>\n</preset-bank>\n",
			"test.xml:3: preset 'Loud': missing key 'modKespCompressor.threshold'"},
		{masterBank("-20", "<value key=\"preset-name\">Loud</value>\n"),
			"test.xml:6: preset 'Loud': key 'preset-name' is given twice"},
		{masterBank("loud"), "test.xml:4: preset 'Loud', key 'modKespCompressor.threshold': 'loud' is no value"},
		{masterBank("-60"), "test.xml:4: preset 'Loud', key 'modKespCompressor.threshold': '-60' lies outside -54.0 to 0.0"},
		{masterBank("-20,"), "test.xml:4: preset 'Loud', key 'modKespCompressor.threshold': '' is no value"},
		{masterBank("-20;-10"),
			"test.xml:4: preset 'Loud', key 'modKespCompressor.threshold': a value holds no ';' (its elements are separated by ',')"},
		{masterBank("-20", "", "Quiet"), "test.xml:5: preset 'Quiet', key 'preset-name': reads 'Loud', not the preset's name 'Quiet'"},
		{"<preset-bank name=\"B\" id=\"zz99\" form=\"bank\" definitions=\"audio.modMain\" name-key=\"preset-name\" "
		 "group-count=\"8\" max-presets=\"2\">\n<keys>knee preset-name</keys>\n"
		 "<preset name=\"K\">\n<value key=\"knee\">6</value>\n<value key=\"preset-name\">K</value>\n</preset>\n</preset-bank>\n",
			"test.xml:4: preset 'K', key 'knee': no parameter definition 'audio.modMain.knee'"},
		{"<preset-bank name=\"L\" id=\"ZMKR\" form=\"list\" definitions=\"audio.modMain.modKespCompressor.korrenta-params\" "
		 "name-key=\"mode-name\" group-count=\"1\" max-presets=\"9\">\n<keys>mode-name triode</keys>\n"
		 "<preset name=\"Odd;Odd\">\n<value key=\"mode-name\">Odd</value>\n<value key=\"triode\">Clean Triode,No Such Tube</value>\n"
		 "</preset>\n</preset-bank>\n",
			"test.xml:5: preset 'Odd;Odd', key 'triode': 'No Such Tube' is no value"},
		{"<preset-bank name=\"B\" id=\"zz99\" form=\"bank\" definitions=\"audio.modMain\" name-key=\"preset-name\" "
		 "group-count=\"8\" max-presets=\"1\">\n<keys>preset-name</keys>\n"
		 "<preset name=\"A\"><value key=\"preset-name\">A</value></preset>\n"
		 "<preset name=\"B\"><value key=\"preset-name\">B</value></preset>\n</preset-bank>\n",
			"test.xml:1: the bank holds 2 presets, at most 1 are allowed"},
		{"<preset-bank name=\"B\" id=\"zz99\" form=\"chunk\"/>", "test.xml:1: 'form' must be \"bank\" or \"list\" (is 'chunk')"},
		{"<preset-bank name=\"B\"", "test.xml:1: Error parsing start element tag"},
	};
	// The whole message has to match, including file name and line number; on success makeError
	// returns "", which would fail here as well.
	for (const CCase& c : cases)
		EXPECT_EQ(makeError(c.xml), c.error) << c.xml;
}

TEST_F(CPresetBankMakerTest, ValuesPassThroughTheirConverters)
{
	zem::CAudioPresetBank bank;
	ASSERT_EQ(makeError(masterBank("-20.5"), &bank), "");
	ASSERT_EQ(bank.presets.count(), 1);
	// The stored name is the bank's id, a colon and the preset's name, so presets of the same name
	// in banks with different ids stay distinct.
	EXPECT_EQ(zem_test::text(bank.presets[0]->name), "zz99:Loud");
	const auto* entry = bank.presets[0]->values.find(zem::CString("modKespCompressor.threshold"));
	ASSERT_NE(entry, nullptr);
	// A stored value is read in the order in which it was written: first the full path of its
	// definition, then the parameter storage. Swapping the two reads would interpret the path's
	// bytes as storage.
	zem::CMemoryReader reader(entry->value.data(), entry->value.size());
	zem::CString definition;
	ASSERT_EQ(reader.readString(definition), nullptr);
	EXPECT_EQ(zem_test::text(definition), "audio.modMain.modKespCompressor.threshold");
	zem::CAudioParamStorage storage;
	storage.reset(1, zem::kParamDataReal, false, false);
	ASSERT_EQ(zem_test::takeFirstLine(storage.load(reader)), "");
	// Loading sets the group count; 8 is the group-count attribute that masterBank writes.
	ASSERT_EQ(storage.groupCount, 8) << "a per-group value for every channel group";
	for (int g = 0; g < 8; ++g)
		EXPECT_EQ(storage.getGroupValues(g)[0], -20.5);
}

// What the build embeds is what the sources make now.
TEST_F(CPresetBankMakerTest, EmbeddedBanksMatchTheirSources)
{
	// Pairs of resource name and source file. After a change to one of these XML files, to a
	// converter or to the maker, the embedded resource has to be made again or its row fails.
	const std::pair<const char*, const char*> outputs[] = {
		{"FactoryROM.cbf", "FactoryROM.xml"},
		{"AppDataLocal_triode-presets", "TriodePresets.xml"},
		{"AppDataLocal_korrenta-presets", "KorrentaPresets.xml"},
		{"AppDataGlobal_routing-presets-sys", "RoutingPresets.xml"},
	};
	for (const auto& [name, file] : outputs)
	{
		CPresetSource source;
		std::string error;
		ASSERT_TRUE(source.read(std::string(ZEM_TEST_SOURCE_DIR) + "/KespCompressor/Presets/" + file, error)) << error;
		zem::CAudioPresetBank bank;
		std::vector<std::uint8_t> bytes;
		ASSERT_TRUE(CPresetBankMaker::make(source, tree.root, bank, error)) << error;
		// Writing takes the source as well as the bank, so both have to stay alive and belong
		// together until the bytes are made.
		ASSERT_TRUE(CPresetBankMaker::write(source, bank, bytes, error)) << error;
		const zem::CResourceEntry* embedded = zem::CResourceReader::findResource(zem::CString(name));
		ASSERT_NE(embedded, nullptr) << name;
		// Building a vector from the embedded data compares length and contents in one step and
		// cannot read past the shorter one.
		EXPECT_EQ(bytes, std::vector<std::uint8_t>(embedded->data, embedded->data + embedded->size)) << name;
	}
}

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID

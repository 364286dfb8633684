/*
 * Opens real plug-in bundles through the host-side instance class and checks what it refuses,
 * which class it picks and how it finds and reads parameters. Failures come back as false plus one
 * line of text, without the program name that the command line tool puts in front. Values travel
 * from text to a normalised number and back to text, both ways through the instance. After
 * closing, its list of violations has to be empty.
 */
#include "tools/kesp-render/CPluginInstance.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem::render;

TEST(CPluginInstance, RefusesWhatIsNotAPluginWithOneLine)
{
	zem_test::TempFolder folder;
	folder.write("readme.txt", "not a plug-in");
	std::filesystem::create_directories(folder.file("Hollow.vst3"));
	// The three paths fail at different stages: a plain file, a folder with the right suffix but
	// no module inside, and a module that lacks the entry points. The module name is derived from
	// the path: Hollow.vst3 has to contain Hollow.so, while readme.txt keeps its suffix and
	// becomes readme.txt.so.
	const struct
	{
		std::string path;
		std::string message;
	} rows[] = {
		{folder.file("readme.txt"), "Not a VST3 bundle: '" + folder.file("readme.txt") + "' (missing Contents/x86_64-linux/readme.txt.so)"},
		{folder.file("Hollow.vst3"), "Not a VST3 bundle: '" + folder.file("Hollow.vst3") + "' (missing Contents/x86_64-linux/Hollow.so)"},
		{ZEM_NO_ENTRY_MODULE, std::string("'") + ZEM_NO_ENTRY_MODULE + "' does not export ModuleEntry/GetPluginFactory"},
	};
	for (const auto& row : rows)
	{
		// A new instance per row keeps one failed open from influencing the next.
		CPluginInstance plugin;
		std::string error;
		EXPECT_FALSE(plugin.open(row.path, "", error));
		EXPECT_EQ(error, row.message);
	}
}

TEST(CPluginInstance, PicksTheAudioEffectOrTheClassAsked)
{
	{
		CPluginInstance plugin;
		std::string error;
		ASSERT_TRUE(plugin.open(ZEM_VST3_STANDIN_BUNDLE, "", error)) << error;
		EXPECT_EQ(plugin.className(), "Kesp Compressor");
		EXPECT_EQ(plugin.classIdText(), "893C0A362B794C07A5C7D35D5CAFDEAA");
	}
	{
		CPluginInstance plugin;
		std::string error;
		// The same class id in small letters has to match, so ids are compared without regard to
		// case.
		ASSERT_TRUE(plugin.open(ZEM_VST3_STANDIN_BUNDLE, "893c0a362b794c07a5c7d35d5cafdeaa", error)) << error;
	}
	CPluginInstance plugin;
	std::string error;
	// A well-formed id that the bundle does not contain is an error; there is no fallback to the
	// audio effect that an empty id selects.
	EXPECT_FALSE(plugin.open(ZEM_VST3_STANDIN_BUNDLE, "00000000000000000000000000000001", error));
	EXPECT_EQ(error, "No class 00000000000000000000000000000001 in '" ZEM_VST3_STANDIN_BUNDLE "'");
}

TEST(CPluginInstance, FindsParametersAndParsesTheirTextsThroughThePlugin)
{
	CPluginInstance plugin;
	std::string error;
	ASSERT_TRUE(plugin.open(ZEM_VST3_STANDIN_BUNDLE, "", error)) << error;
	ASSERT_EQ(plugin.parameters().size(), 4u);
	const struct
	{
		const char* key;
		const char* title;
	} names[] = {{"Gain", "Gain"}, {"gAIN", "Gain"}, {"2", "Mix"}, {"999", "Program"}, {"Thresh", nullptr}, {"7", nullptr}};
	// A key is either a title in any case or a decimal id, so "gAIN" finds Gain and "2" finds Mix.
	// The beginning of a title is not enough, and an id that no parameter has gives a null
	// pointer.
	for (const auto& row : names)
	{
		const CParamDescription* param = plugin.findParameter(row.key);
		if (row.title == nullptr)
		{
			EXPECT_EQ(param, nullptr) << row.key;
			continue;
		}
		ASSERT_NE(param, nullptr) << row.key;
		EXPECT_EQ(param->title, row.title);
	}
	const CParamDescription& gain = *plugin.findParameter("Gain");
	const CParamDescription& bypass = *plugin.findParameter("Bypass");
	// Numbers may carry a sign, an exponent, spaces and the unit in either case, but other
	// trailing text such as in "3x2" is refused. A number outside the range is accepted and
	// limited: -40 reads back as -24.0 and 1e3 as 24.0.
	const struct
	{
		const CParamDescription* param;
		const char* text;
		bool valid;
		const char* readBack;
	} values[] = {{&gain, "-20", true, "-20.0"}, {&gain, "-20dB", true, "-20.0"}, {&gain, " 6 db ", true, "6.0"},
		{&gain, "loud", false, ""}, {&gain, "3x2", false, ""}, {&gain, "+7.5", true, "7.5"}, {&gain, "-40", true, "-24.0"},
		{&gain, "1e3", true, "24.0"}, {&bypass, "On", true, "On"}, {&bypass, "maybe", false, ""}};
	for (const auto& row : values)
	{
		double normalized = -1.0;
		EXPECT_EQ(plugin.parseValue(*row.param, row.text, normalized), row.valid) << row.text;
		if (row.valid)
		{
			// Comparing the text read back, not the normalised number, keeps the table in the
			// parameter's own units and independent of its scaling.
			EXPECT_EQ(plugin.valueText(row.param->id, normalized), row.readBack) << row.text;
		}
	}
	EXPECT_EQ(plugin.programNames(), (std::vector<std::string>{"Init", "Loud", "Soft"}));
	// Closing comes first so that violations noted during shutdown are counted too.
	plugin.close();
	EXPECT_TRUE(plugin.violations().empty());
}

} // namespace
} // namespace ZEM_UNITY_ID

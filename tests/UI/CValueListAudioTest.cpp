// The audio value list: every generation mode with its sources, the activity of its parameters,
// the value format, and the routing labels.
#include "UI/CValueListAudio.h"

#include "UI/CParamGroupSelector.h"
#include "support/ErrorText.h"
#include "support/UIParamTree.h"
#include "support/ValueListTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CValueListAudio;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;
using zem_test::Texts;

// The texts travel as the parameter's defaults, which is why describe() passes no value row for
// the two name parameters.
CParamSpec textParam(const Texts& texts)
{
	CParamSpec spec{"Names"};
	spec.dataType = zem::kParamDataString;
	spec.isSingleGroup = true;
	spec.converter = "shared::audio.paramcvt.text";
	spec.defaultTexts = texts;
	return spec;
}

// One minimum and one maximum serve all elements. The "value" and "enum" parameters start from
// this and then change their copy.
CParamSpec numberParam(double min, double max)
{
	CParamSpec spec{"Numbers"};
	spec.isSingleGroup = true;
	spec.minValues = {min};
	spec.maxValues = {max};
	return spec;
}

// The parameters the editor's bridges carry, as a test describes them; a parameter left out
// gets no bridge (so the lists do not create the optional ones).
struct CSources
{
	Texts groupNames{"G1", "G2"};
	Texts inNames{"L", "R"};
	// One entry per internal channel, holding its group counted from 0.
	std::vector<double> grouping{0.0, 0.0};
	// One entry per input, holding the internal channel it feeds counted from 1; 0 feeds none.
	std::vector<double> inRouting{1.0, 2.0};
	// For this and the next two, an empty vector means no bridge. A test that sends such values
	// later must therefore start with at least one, such as {0.0}.
	std::vector<double> msPairs;
	std::vector<double> sidechain;
	std::vector<double> mutes;

	std::string bridges() const
	{
		std::string xml = zem_test::bridgeXml("group-names-bridge", "group-names") +
			zem_test::bridgeXml("in-channel-names-bridge", "in-channel-names") +
			zem_test::bridgeXml("grouping-bridge", "grouping") + zem_test::bridgeXml("in-routing-bridge", "in-routing") +
			zem_test::bridgeXml("value-bridge", "value") + zem_test::bridgeXml("enum-bridge", "enum") +
			zem_test::bridgeXml("absent-bridge", "absent");
		if (!msPairs.empty())
			xml += zem_test::bridgeXml("ms-pairs-bridge", "ms-pairs");
		if (!sidechain.empty())
			xml += zem_test::bridgeXml("sidechain-bridge", "sidechain");
		if (!mutes.empty())
			xml += zem_test::bridgeXml("sidechain-mute-bridge", "sidechain-mute");
		return xml;
	}
	// Describes the optional parameters even when bridges() made no bridge for them. "absent" is
	// the reverse case: it has a bridge but gets no description here, so a parameter bound to it
	// is inactive.
	void describe(CRecordingConnector& connector) const
	{
		connector.describe("group-names", textParam(groupNames));
		connector.describe("in-channel-names", textParam(inNames));
		connector.describe("grouping", numberParam(0, 7), {grouping});
		connector.describe("in-routing", numberParam(0, 16), {inRouting});
		connector.describe("ms-pairs", numberParam(0, 4), {msPairs});
		connector.describe("sidechain", numberParam(0, 15), {sidechain});
		connector.describe("sidechain-mute", numberParam(0, 1), {mutes});
		CParamSpec value = numberParam(0, 100);
		value.isSingleGroup = false;
		value.defaults = {1.0};
		connector.describe("value", value, {{10.0, 20.0, 30.0, 40.0}});
		CParamSpec enumeration = numberParam(0, 3);
		enumeration.converter = "shared::audio.paramcvt.enum";
		enumeration.stateNames = enumNames;
		// The maximum is the last index, so it has to follow the number of names: four names give
		// 3.
		enumeration.maxValues = {static_cast<double>(enumNames.size()) - 1.0};
		connector.describe("enum", enumeration, {{0.0}});
	}

	Texts enumNames{"A", "B", "Reserve", "D"};
};

// The lists given (with "ui-param-tag" set as the editor sets it) in "lists", over the sources,
// with the group selector "ui.groupsel" (group 0).
struct CAudioTree : zem_test::CUIParamTree
{
	// The counter gives each tree its own document name. The callback refers to sources by
	// reference, and the default argument is a temporary, so it must run before the constructing
	// expression ends.
	CAudioTree(const std::string& lists, const CSources& sources = CSources(), const std::string& selector = "group-index='0'")
		: CUIParamTree("ValueListAudio" + std::to_string(++made) + ".xml",
			  sources.bridges() + "<ui:param-group-selector name='groupsel' interface-client='ui.interface-client' " +
				  selector + "/>",
			  "<core:object name='lists'>" + lists + "</core:object>",
			  [&sources](CRecordingConnector& connector) { sources.describe(connector); })
	{
	}
	CValueListAudio* list(const char* name) const
	{
		return get<CValueListAudio>((std::string("lists.") + name).c_str());
	}
	Texts values(const char* name) const
	{
		CValueListAudio* found = list(name);
		// A missing list yields a text that no test expects, so the comparison fails with a
		// readable message instead of a null access.
		return found != nullptr ? zem_test::textsOf(found->getValues()) : Texts{"no list"};
	}

	static inline int made = 0;
};

std::string listXml(const std::string& name, const std::string& attrs)
{
	// attrs is pasted in as written, so it must already be well-formed attribute text. Single
	// quotes match the rest of the element.
	return "<ui:value-list name='" + name + "' ui-param-tag='ui:ui-param' " + attrs + "/>";
}

TEST(CValueListAudio, CountsOfTheInterfaceClient)
{
	// More names than the initial counts of two, so the test can tell whether a list follows the
	// counts or the names.
	CSources sources;
	sources.inNames = {"L", "R", "L", "R"};
	sources.groupNames = {"G1", "G2", ""};
	CAudioTree tree(listXml("outs", "mode='audio-outs'") + listXml("ins", "mode='audio-ins'") +
			listXml("channels", "mode='audio-channels'") + listXml("groups", "mode='audio-groups'"),
		sources);
	ASSERT_EQ(tree.error, "");
	// The client's counts until the audio side reports: two of each, no side-chain.
	EXPECT_EQ(tree.values("outs"), (Texts{"OUT1", "OUT2"}));
	EXPECT_EQ(tree.values("ins"), (Texts{"L", "R"}));
	EXPECT_EQ(tree.values("channels"), (Texts{"1", "2"}));
	EXPECT_EQ(tree.values("groups"), (Texts{"G1", "G2"}));
	// Four inputs, three outputs, two side-chain inputs. The side-chain ones are the last of the
	// inputs, so the third and fourth names appear in brackets below.
	ASSERT_EQ(tree.connector->sendIoChannelCounts(4, 3, 2), "");
	ASSERT_EQ(tree.connector->sendInternalChannelCount(3), "");
	ASSERT_EQ(tree.connector->sendGroupCount(3), "");
	EXPECT_EQ(tree.values("outs"), (Texts{"OUT1", "OUT2", "OUT3"}));
	EXPECT_EQ(tree.values("ins"), (Texts{"L", "R", "(L)", "(R)"}));
	EXPECT_EQ(tree.values("channels"), (Texts{"1", "2", "3"}));
	// A group without a name shows "?".
	EXPECT_EQ(tree.values("groups"), (Texts{"G1", "G2", "?"}));
}

TEST(CValueListAudio, ValueLabelsBetweenMinimumAndMaximum)
{
	// Labels are spread evenly from minimum to maximum. A single label takes the middle, (10 +
	// 1000) / 2 = 505, and no labels are made for a count of 0.
	CAudioTree tree(listXml("two", "mode='audio-min-max' value-count='2' min-value='10' max-value='1000' format='%1.0f'") +
		listXml("one", "mode='audio-min-max' value-count='1' min-value='10' max-value='1000' format='%1.0f dB%%'") +
		listXml("none", "mode='audio-min-max' value-count='0' format='%g'") +
		listXml("bridged", "mode='audio-min-max' value-count='3' bridge='ui.value-bridge' group-selector='ui.groupsel'") +
		listXml("styled", "mode='audio-min-max' value-count='2' bridge='ui.value-bridge' format-id='normal'"));
	ASSERT_EQ(tree.error, "");
	EXPECT_EQ(tree.values("two"), (Texts{"10", "1000"}));
	EXPECT_EQ(tree.values("one"), (Texts{"505 dB%"}));
	EXPECT_EQ(tree.values("none"), Texts{});
	// With a parameter: its element texts, or its range's texts in the style named.
	EXPECT_EQ(tree.values("bridged"), (Texts{"10.00", "20.00", "30.00"}));
	// "bridged" stops after three of its four elements because of its value-count. "styled" takes
	// the ends of the parameter's range, 0 and 100, rather than its elements.
	EXPECT_EQ(tree.values("styled"), (Texts{"0.00", "100.00"}));
	// The changed count takes effect without any further event: steps of (1000 - 10) / 2 = 495
	// give 10, 505, 1000.
	ASSERT_EQ(zem_test::takeText(tree.list("two")->setAttrInt(CString("value-count"), 3, true)), "");
	EXPECT_EQ(tree.values("two"), (Texts{"10", "505", "1000"}));
}

TEST(CValueListAudio, AcceptsOnlyAFormatOfOneDouble)
{
	// A label is printed from one double, so a format that would read anything else is refused:
	// '*' takes an extra int, %s a pointer, %Lf a long double. Text without a conversion is
	// accepted, and "%%" is not counted as one, while a lone '%' at the end is refused.
	const std::pair<const char*, bool> cases[] = {{"%1.0f", true}, {"%.2f%%", true}, {"%+08.3e dB", true}, {"%G", true},
		{"%lf", true}, {"plain", true}, {"", true}, {"%s", false}, {"%n", false}, {"%d", false}, {"%f %f", false},
		{"%*f", false}, {"%.*f", false}, {"%Lf", false}, {"%", false}, {"100%", false}, {"%1$f", false},
		// Width and precision up to 64, leading zeros of either counting for nothing.
		{"%64.64f", true}, {"%-064.0064e", true}, {"%65f", false}, {"%.65f", false}, {"%.888985038F", false},
		{"%0000065f", false}, {"%.00065g", false}, {"%99999999999999999999f", false}};
	for (const auto& [format, accepted] : cases)
		EXPECT_EQ(CValueListAudio::isValueFormat(CString(format)), accepted) << format;
	// The same check seen from a list's attribute: one format with a wrong conversion and one with
	// too large a precision each make loading report the error.
	for (const char* format : {"%s", "%.888985038F"})
	{
		CAudioTree tree(listXml("bad", std::string("mode='audio-min-max' value-count='2' format='") + format + "'"));
		EXPECT_NE(tree.error.find(std::string("Invalid value format '") + format + "'."), std::string::npos) << tree.error;
	}
}

TEST(CValueListAudio, UnknownModesFailInit)
{
	struct Case
	{
		std::string attrs;
		std::string error;
	};
	const Case cases[] = {
		{"mode='none'", "Invalid value list mode specified: none"},
		{"", "Invalid value list mode specified: "},
		{"mode='audio-routing-labels' routing-label-mode='odd'", "Invalid routing label mode specified: odd"},
		{"mode='audio-routing-labels'", "Invalid routing label mode specified: "},
	};
	for (const Case& c : cases)
	{
		CAudioTree tree(listXml("l", c.attrs));
		// Only the start is compared, so whatever the error text adds after the message does not
		// matter. With no mode given the message simply ends after the colon and space.
		EXPECT_EQ(tree.error.substr(0, c.error.size()), c.error) << c.attrs;
	}
}

TEST(CValueListAudio, TheCurrentGroupsName)
{
	// The selector does not know a group yet.
	CAudioTree unknown(listXml("cur", "mode='audio-curgroup' group-selector='ui.groupsel'"), CSources(), "group-index='-1'");
	ASSERT_EQ(unknown.error, "");
	EXPECT_EQ(unknown.values("cur"), (Texts{"?"}));

	CAudioTree tree(listXml("cur", "mode='audio-curgroup' group-selector='ui.groupsel'"));
	ASSERT_EQ(tree.error, "");
	EXPECT_EQ(tree.values("cur"), (Texts{"G1"}));
	// No event is run on the list here; it has to notice the selector's change by itself.
	ASSERT_EQ(zem_test::takeText(tree.get<zem::CParamGroupSelector>("ui.groupsel")->setGroupIndex(1)), "");
	EXPECT_EQ(tree.values("cur"), (Texts{"G2"}));
	EXPECT_EQ(tree.list("cur")->getCurrentGroup(), 1);
}

TEST(CValueListAudio, ASelectorThatDoesNotResolveYetIsLookedUpAgain)
{
	CAudioTree tree(listXml("cur", "mode='audio-curgroup' group-selector='ui.late'"));
	// An unresolved selector name is not a loading error; the list shows "?" as it does for an
	// unknown group.
	ASSERT_EQ(tree.error, "");
	EXPECT_EQ(tree.values("cur"), (Texts{"?"}));
	zem::CAttrMap attrs;
	attrs.findOrInsertCStr("group-index")->value.setFromString(CString("1"));
	zem::CParamGroupSelector* late = nullptr;
	ASSERT_EQ(zem_test::takeText(tree.find("ui")->createChild(late, CString("ui:param-group-selector"), CString("late"), false, &attrs)), "");
	// Updating the values repeats the lookup. The selector created meanwhile starts at group 1,
	// hence "G2".
	ASSERT_EQ(zem_test::takeText(tree.list("cur")->runEvent(CString("update-values"))), "");
	EXPECT_EQ(tree.values("cur"), (Texts{"G2"}));
	// From then on its changes arrive.
	ASSERT_EQ(zem_test::takeText(late->setGroupIndex(0)), "");
	EXPECT_EQ(tree.values("cur"), (Texts{"G1"}));
}

TEST(CValueListAudio, EnumeratedTexts)
{
	const std::string lists = listXml("hidden", "mode='audio-enum-value' bridge='ui.enum-bridge' is-hide-reserve='true'") +
		listXml("all", "mode='audio-enum-value' bridge='ui.enum-bridge'") +
		listXml("indices", "mode='audio-enum-value' bridge='ui.value-bridge' is-enum-index-mode='true' enum-min-index='0' enum-max-index='3'") +
		listXml("empty", "mode='audio-enum-value' bridge='ui.value-bridge' is-enum-index-mode='true' enum-min-index='-1' enum-max-index='-1'") +
		listXml("unbound", "mode='audio-enum-value'") + listXml("elements", "mode='audio-param-values' bridge='ui.value-bridge'");
	CAudioTree tree(lists);
	ASSERT_EQ(tree.error, "");
	// Hiding ends the list at "Reserve" rather than skipping one entry, so "D" after it is missing
	// too.
	EXPECT_EQ(tree.values("hidden"), (Texts{"A", "B"}));
	EXPECT_EQ(tree.values("all"), (Texts{"A", "B", "Reserve", "D"}));
	// The index range includes both ends: 0 to 3 gives four elements, while -1 to -1 below gives
	// none.
	EXPECT_EQ(tree.values("indices"), (Texts{"10.00", "20.00", "30.00", "40.00"}));
	EXPECT_EQ(tree.values("empty"), Texts{});
	// A required slot that no parameter fills: nothing at all.
	EXPECT_EQ(tree.values("unbound"), Texts{});
	EXPECT_EQ(tree.values("elements").size(), 4u);

	// A parameter whose first text is "Reserve" is listed by its numbers; with an empty entry
	// the 0 is left to it and every item keeps its number after the separator.
	CSources reserved;
	// Hiding has no effect on a parameter that starts with "Reserve": list "n" asks for it and
	// still gets all three numbers.
	reserved.enumNames = {"Reserve", "X", "Y"};
	CAudioTree numbers(listXml("n", "mode='audio-enum-value' bridge='ui.enum-bridge' is-hide-reserve='true'") +
			listXml("e", "mode='audio-enum-value' bridge='ui.enum-bridge' add-empty-value='true' separator-char=';'"),
		reserved);
	ASSERT_EQ(numbers.error, "");
	EXPECT_EQ(numbers.values("n"), (Texts{"0", "1", "2"}));
	EXPECT_EQ(numbers.values("e"), (Texts{"---", "1", "2"}));
	// The items keep the separator and number that getValues() leaves out; the empty entry has
	// neither.
	EXPECT_EQ(zem_test::textsOf(numbers.list("e")->getItems()), (Texts{"---", "1;1", "2;2"}));
}

TEST(CValueListAudio, AnInactiveParameterEmptiesTheList)
{
	CAudioTree tree(listXml("groups", "mode='audio-groups' add-empty-value='true'"));
	ASSERT_EQ(tree.error, "");
	// Attached after loading, so the changes made while the tree was built are not counted.
	auto* counter = zem_test::countEvents(tree.find("lists"), "changes", tree.list("groups"), "values-changed");
	EXPECT_EQ(tree.values("groups"), (Texts{"---", "G1", "G2"}));
	// This parameter is not in the test's XML; it is a child of the list, found under the list's
	// own name.
	zem::CObject* names = tree.find("lists.groups.ui-param-group-names");
	ASSERT_NE(names, nullptr);
	ASSERT_EQ(zem_test::takeText(names->setAttr(CString("bridge"), CString("ui.absent-bridge"), true)), "");
	EXPECT_FALSE(tree.list("groups")->areParamsActive());
	// The empty entry "---" disappears as well, although add-empty-value is still set.
	EXPECT_EQ(tree.values("groups"), Texts{});
	EXPECT_EQ(counter->getAttrInt("count"), 1);
	ASSERT_EQ(zem_test::takeText(names->setAttr(CString("bridge"), CString("ui.group-names-bridge"), true)), "");
	EXPECT_TRUE(tree.list("groups")->areParamsActive());
	EXPECT_EQ(tree.values("groups"), (Texts{"---", "G1", "G2"}));
	// Show-all set to what it is: no rebuild.
	ASSERT_EQ(zem_test::takeText(tree.list("groups")->setAttr(CString("routing-label-show-all-groups"), CString("false"), true)), "");
	// One change for emptying the list and one for filling it again; the last attribute added
	// none.
	EXPECT_EQ(counter->getAttrInt("count"), 2);
}

// Inputs L, R and SC (a side-chain input), three internal channels of group 0, each input to
// its own channel.
CSources threeChannels()
{
	CSources sources;
	sources.groupNames = {"G1", "G2"};
	sources.inNames = {"L", "R", "SC"};
	sources.grouping = {0.0, 0.0, 0.0};
	sources.inRouting = {1.0, 2.0, 3.0};
	return sources;
}

// Each string serves both as the mode and as the name of the list made for it, so values("full")
// reads the list in mode "full".
const char* const kRoutingModes[] = {"full", "active-channels", "active-channel-names", "active-in-channel-labels",
	"active-groups", "active-groups-with-channels", "active-group-per-channel"};

std::string routingLists(const std::string& extra = "")
{
	std::string xml;
	for (const char* mode : kRoutingModes)
		xml += listXml(mode, std::string("mode='audio-routing-labels' routing-label-mode='") + mode + "' group-selector='ui.groupsel' " + extra);
	return xml;
}

struct CRoutingTree : CAudioTree
{
	explicit CRoutingTree(const CSources& sources, const std::string& extra = "") : CAudioTree(routingLists(extra), sources)
	{
		// A tree that failed to load may have no connector; the tests assert on error before
		// ioError. The result is stored because a fatal gtest assertion cannot be used in a
		// constructor. The counts are three inputs, two outputs and one side-chain input.
		if (connector != nullptr)
			ioError = connector->sendIoChannelCounts(3, 2, 1);
	}
	std::string ioError;
};

TEST(CValueListAudio, RoutingLabelsOfEachMode)
{
	CRoutingTree tree(threeChannels());
	ASSERT_EQ(tree.error, "");
	ASSERT_EQ(tree.ioError, "");
	// A full label is the input's name followed by the internal channel counted from 1.
	EXPECT_EQ(tree.values("full"), (Texts{"L[SUP]1[/SUP]", "R[SUP]2[/SUP]", "SC[SUP]3[/SUP]"}));
	EXPECT_EQ(tree.values("active-channels"), (Texts{"1", "2", "3"}));
	EXPECT_EQ(tree.values("active-channel-names"), (Texts{"L", "R", "SC"}));
	EXPECT_EQ(tree.values("active-in-channel-labels"), (Texts{"L;1", "R;2", "SC;3"}));
	// The number after the semicolon is the group counted from 1, whereas
	// "active-group-per-channel" below gives it counted from 0.
	EXPECT_EQ(tree.values("active-groups"), (Texts{"G1;1"}));
	EXPECT_EQ(tree.values("active-groups-with-channels"), (Texts{"G1;1"}));
	EXPECT_EQ(tree.values("active-group-per-channel"), (Texts{"0", "0", "0"}));
}

TEST(CValueListAudio, CombinedInputsKeysPairsAndMutes)
{
	struct Case
	{
		const char* what;
		// In "two inputs" L and R both feed channel 1, which joins their names. In "beyond" the 9
		// exceeds the three channels, so R is dropped, and the fourth entry has no input to go
		// with it.
		std::vector<double> inRouting;
		// One pair number per channel, 0 for none. Exactly two channels with the same number form
		// a pair, the lower as mid and the higher as side; a number shared by three is ignored.
		std::vector<double> msPairs;
		// One key per channel, naming another internal channel counted from 0. In "keyed" the
		// first channel has 2, the channel fed by SC, giving "L/SC"; the second names itself and
		// the third has -1, so neither shows a key. In "key unfed" the key channel has no input
		// and is left out.
		std::vector<double> sidechain;
		// One flag per channel. A muted channel loses its label and reports -1 as its group.
		std::vector<double> mutes;
		Texts full;
		// One entry for each internal channel, including the unused ones, which hold -1; the other
		// two lists skip those.
		Texts perChannel;
		Texts names;
	};
	const Case cases[] = {
		{"two inputs", {1, 1, 0}, {}, {}, {}, {"(L+R)[SUP]1[/SUP]"}, {"0", "-1", "-1"}, {"L"}},
		{"keyed", {1, 2, 3}, {}, {2, 1, -1}, {}, {"L/SC[SUP]1[/SUP]", "R[SUP]2[/SUP]", "SC[SUP]3[/SUP]"}, {"0", "0", "0"}, {"L", "R", "SC"}},
		{"key unfed", {1, 0, 0}, {}, {1, 0, 0}, {}, {"L[SUP]1[/SUP]"}, {"0", "-1", "-1"}, {"L"}},
		{"pair", {1, 2, 3}, {1, 1, 0}, {}, {}, {"m(L & R)[SUP]1[/SUP]", "s(L & R)[SUP]2[/SUP]", "SC[SUP]3[/SUP]"}, {"0", "0", "0"},
			{"M", "S", "SC"}},
		{"pair of three", {1, 2, 3}, {1, 1, 1}, {}, {}, {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]", "SC[SUP]3[/SUP]"}, {"0", "0", "0"}, {"L", "R", "SC"}},
		{"muted", {1, 2, 3}, {}, {}, {0, 1, 0}, {"L[SUP]1[/SUP]", "SC[SUP]3[/SUP]"}, {"0", "-1", "0"}, {"L", "SC"}},
		{"beyond", {1, 9, 2, 1}, {}, {}, {}, {"L[SUP]1[/SUP]", "SC[SUP]2[/SUP]"}, {"0", "0", "-1"}, {"L", "SC"}},
	};
	for (const Case& c : cases)
	{
		// Each case needs its own tree, because whether a vector is empty decides which bridges
		// exist when the tree is loaded.
		CSources sources = threeChannels();
		sources.inRouting = c.inRouting;
		sources.msPairs = c.msPairs;
		sources.sidechain = c.sidechain;
		sources.mutes = c.mutes;
		CRoutingTree tree(sources);
		ASSERT_EQ(tree.error, "") << c.what;
		ASSERT_EQ(tree.ioError, "") << c.what;
		EXPECT_EQ(tree.values("full"), c.full) << c.what;
		EXPECT_EQ(tree.values("active-group-per-channel"), c.perChannel) << c.what;
		// The short names of the meters: a mid/side pair's channels are its mid and its side.
		EXPECT_EQ(tree.values("active-channel-names"), c.names) << c.what;
	}
}

TEST(CValueListAudio, GroupsInUse)
{
	CSources sources = threeChannels();
	sources.groupNames = {"G1", "G2", "G3"};
	// The first channel is in group 2 and fed by R, the second in group 0 and fed by L, the third
	// in group 1 and fed by nothing.
	sources.grouping = {2.0, 0.0, 1.0};
	sources.inRouting = {2.0, 1.0, 0.0};
	// All unmuted, but not empty: the bridge has to exist for the mute sent near the end.
	sources.mutes = {0.0, 0.0, 0.0};
	CRoutingTree tree(sources, "routing-label-disable-current='true'");
	ASSERT_EQ(tree.error, "");
	// Ascending groups; channel 2 (group 1) has no input, so only "with channels" leaves it out.
	EXPECT_EQ(tree.values("active-groups"), (Texts{"[N/A]G1;1", "G2;2", "G3;3"}));
	// "[N/A]" marks the selector's current group, here group 0, and moves along when the selector
	// changes.
	EXPECT_EQ(tree.values("active-groups-with-channels"), (Texts{"[N/A]G1;1", "G3;3"}));
	// The current group and "show all" decide which channels the other modes list.
	EXPECT_EQ(tree.values("full"), (Texts{"L[SUP]2[/SUP]"}));
	// Only the second channel belongs to the current group; the channels of other groups report
	// -1.
	EXPECT_EQ(tree.values("active-group-per-channel"), (Texts{"-1", "0", "-1"}));
	ASSERT_EQ(zem_test::takeText(tree.get<zem::CParamGroupSelector>("ui.groupsel")->setGroupIndex(2)), "");
	EXPECT_EQ(tree.values("full"), (Texts{"R[SUP]1[/SUP]"}));
	EXPECT_EQ(tree.values("active-groups"), (Texts{"G1;1", "G2;2", "[N/A]G3;3"}));
	ASSERT_EQ(zem_test::takeText(tree.list("full")->setAttr(CString("routing-label-show-all-groups"), CString("true"), true)), "");
	// Entries follow the internal channels, not the inputs, so R on channel 1 comes before L on
	// channel 2.
	EXPECT_EQ(tree.values("full"), (Texts{"R[SUP]1[/SUP]", "L[SUP]2[/SUP]"}));
	// Muting the only channel of a group takes the group out of use.
	ASSERT_EQ(tree.connector->sendValues("sidechain-mute", 0, 0, {1.0}), "");
	// "G2" stays although its channel has no input: this mode asks for an unmuted channel, not for
	// a fed one.
	EXPECT_EQ(tree.values("active-groups"), (Texts{"G1;1", "G2;2"}));
	// Without disabling the current group, no entry is marked.
	CRoutingTree plain(threeChannels());
	ASSERT_EQ(plain.error, "");
	EXPECT_EQ(plain.values("active-groups"), (Texts{"G1;1"}));
}

// A label's channel numbers, the characters of "[SUP]n[/SUP]" and mode 1's entries, name
// channels that exist.
bool namesExistingChannels(const std::string& entry, std::size_t channels)
{
	// Reads a single digit, so it works for at most nine channels; the caller uses up to eight.
	const auto valid = [channels](char c) { return c >= '1' && static_cast<std::size_t>(c - '1') < channels; };
	const std::size_t sup = entry.find("[SUP]");
	if (sup == std::string::npos)
		return entry.size() == 1 && valid(entry[0]);
	// From the marker on there are exactly 12 characters: 5 for "[SUP]", the digit, and 6 for
	// "[/SUP]". The label must end there.
	return entry.size() == sup + 12 && valid(entry[sup + 5]) && entry.compare(sup + 6, 6, "[/SUP]") == 0;
}

TEST(CValueListAudio, SeededRandomRoutingNamesOnlyChannelsThatExist)
{
	CSources sources = threeChannels();
	sources.groupNames = {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8"};
	sources.inNames = {"A", "B", "C", "D", "E", "F"};
	// One value is enough for these three to get their bridges, so that the rows sent in the loop
	// reach the lists.
	sources.msPairs = {0.0};
	sources.sidechain = {0.0};
	sources.mutes = {0.0};
	CRoutingTree tree(sources, "routing-label-show-all-groups='true'");
	ASSERT_EQ(tree.error, "");
	// Replaces the three inputs set by the constructor, to match the six names.
	ASSERT_EQ(tree.connector->sendIoChannelCounts(6, 2, 2), "");
	// A fixed seed makes a failing round come up again on the next run of the same build.
	std::mt19937 random(69);
	std::uniform_int_distribution<int> channelCount(1, 8);
	// Deliberately wider than the valid ranges: negative, fractional and too large numbers all
	// occur.
	std::uniform_real_distribution<double> value(-3.0, 12.0);
	const auto values = [&](int count) {
		std::vector<double> result(static_cast<std::size_t>(count));
		for (double& v : result)
			v = value(random);
		return result;
	};
	for (int round = 0; round < 300; ++round)
	{
		// The length of the grouping row sets the number of internal channels. The other rows draw
		// their own lengths, so they may be shorter or longer than it.
		const int channels = channelCount(random);
		ASSERT_EQ(tree.connector->sendValues("grouping", 0, 0, values(channels), true), "");
		ASSERT_EQ(tree.connector->sendValues("in-routing", 0, 0, values(channelCount(random)), true), "");
		ASSERT_EQ(tree.connector->sendValues("ms-pairs", 0, 0, values(channelCount(random)), true), "");
		ASSERT_EQ(tree.connector->sendValues("sidechain", 0, 0, values(channelCount(random)), true), "");
		ASSERT_EQ(tree.connector->sendValues("sidechain-mute", 0, 0, values(channelCount(random)), true), "");
		const auto count = static_cast<std::size_t>(channels);
		for (const std::string& entry : tree.values("active-channels"))
			EXPECT_TRUE(namesExistingChannels(entry, count)) << entry;
		for (const std::string& entry : tree.values("full"))
			EXPECT_TRUE(namesExistingChannels(entry, count)) << entry;
		const Texts perChannel = tree.values("active-group-per-channel");
		EXPECT_EQ(perChannel.size(), count);
		// A group is in use only through a channel of its own, so there cannot be more groups
		// listed than channels.
		EXPECT_LE(tree.values("active-groups").size(), count);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

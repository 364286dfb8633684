#include "UI/Controls/CSpectrumContainer.h"

#include "Audio/CAudioParamDataItem.h"
#include "Core/CAttrMap.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CSpectrumData.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CSpectrum.h"
#include "support/SpectrumTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;
using zem_test::CSpectrumTree;
using zem_test::flatBins;

// Sizes the static parameters, their default texts and the container's static-spectrum-count-max
// alike, so the parameters have one element per static slot.
constexpr std::int32_t kStaticCount = 3;

// Parameters named by the container's UI parameter children, on the recording audio side.
void describeParams(CRecordingConnector& connector)
{
	// Describes a numeric parameter with two groups of values, all starting at 0. The second group
	// is what lets the underlay test store a colour apart from the first one.
	auto real = [&](const char* name, std::int32_t elements, double max) {
		CParamSpec spec{name};
		spec.maxValues = {max};
		spec.isSingleGroup = false;
		connector.describe(name, spec, {std::vector<double>(static_cast<std::size_t>(elements), 0.0),
										   std::vector<double>(static_cast<std::size_t>(elements), 0.0)});
	};
	real("p.import-slots", 2, 8.0);
	real("p.import-color", 2, 16.0);
	real("p.underlay", 1, 2.0);
	real("p.static-color", kStaticCount, 16.0);
	real("p.static-enable", kStaticCount, 1.0);
	CParamSpec data{"p.static-data"};
	data.dataType = kParamDataRaw;
	data.converter = "shared::audio.paramcvt.text";
	connector.describe("p.static-data", data);
	// The name and shift are text parameters, so a shift reaches the container as typed and is
	// turned into a number there.
	for (const char* name : {"p.static-name", "p.static-shift"})
	{
		CParamSpec text{name};
		text.dataType = kParamDataString;
		text.converter = "shared::audio.paramcvt.text";
		text.defaultTexts = std::vector<std::string>(kStaticCount, "");
		connector.describe(name, text);
	}
}

std::string bridges()
{
	// Only colour indices 0 and 5 are defined. Index 5 has a name of its own, so a label showing
	// "Custom5" proves that the index was looked up in this swatch.
	std::string xml = "<ui:color-swatch name='swatch2'><core:object is-color='true' index='0' color='SpectrumCurve'/>"
					  "<core:object is-color='true' index='5' color='Custom5'/></ui:color-swatch>"
					  "<ui:view name='labels'><ui:view name='import'/><ui:view name='static'/></ui:view>";
	// "underlay" becomes the bridge "underlay-bridge" to the parameter "p.underlay". A parameter a
	// test uses has to be listed both here and in describeParams.
	for (const char* name : {"import-slots", "import-color", "underlay", "static-color", "static-enable", "static-data",
			 "static-name", "static-shift"})
		xml += zem_test::bridgeXml(std::string(name) + "-bridge", std::string("p.") + name);
	return xml;
}

// The child name is what the container looks for, while the bridge name picks the audio parameter.
// The two differ, as in "ui-param-import-slots" on "import-slots".
std::string paramXml(const char* child, const char* bridge)
{
	return std::string("<ui:ui-param name='") + child + "' bridge='ui." + bridge + "-bridge'/>";
}

// The extra text lands inside the container's opening tag, so it must be written as attributes.
// With import-slot-count at -1 the container has two import slots when the two-element
// p.import-slots is attached, and none without it.
std::string containerXml(const std::string& extra, const std::vector<std::pair<const char*, const char*>>& params)
{
	std::string children;
	// Keeps the order of the list, which matters: a child's first update may need a sibling that
	// was created before it.
	for (const auto& [child, bridge] : params)
		children += paramXml(child, bridge);
	return zem_test::spectrumTemplateXml() +
		"<ui:spectrum-container name='switched-view' placement='overlay' width='100%' height='100%'"
		" spectrum-tag='ui:spectrum' export-label-tag='test-label' color-swatch='ui.swatch2' import-slot-count='-1'"
		" static-spectrum-count-max='" +
		std::to_string(kStaticCount) +
		"' viz-name='s' viz-name-extra='s-sec' group-selector='ui.groupsel' min-max='ui.levels' min-max-freq='ui.freqs'"
		" export-specimport-list='ui.labels.import' export-specstatic-list='ui.labels.static' " +
		extra + ">" + children + "</ui:spectrum-container>";
}

const std::vector<std::pair<const char*, const char*>> kImportParams = {
	{"ui-param-import-slots", "import-slots"}, {"ui-param-import-color", "import-color"}};
const std::vector<std::pair<const char*, const char*>> kStaticParams = {{"ui-param-static-color", "static-color"},
	{"ui-param-static-data", "static-data"}, {"ui-param-static-enable", "static-enable"},
	{"ui-param-static-name", "static-name"}, {"ui-param-static-shift", "static-shift"}};

class CContainerTree : public CSpectrumTree
{
public:
	// The base class builds and loads the whole tree first, and only then can the container be
	// looked up. Tests compare error() with an empty text before they use the container.
	explicit CContainerTree(const std::string& extra = "", const std::vector<std::pair<const char*, const char*>>& params = {})
		: CSpectrumTree(containerXml(extra, params), bridges(), describeParams)
	{
		container = tree->get<CSpectrumContainer>("main.switched-view");
	}
	CUIParam* param(const char* name) const
	{
		// The leading dot makes the path relative to the container. An object that is not a UI
		// parameter gives null.
		return dynamic_cast<CUIParam*>(container->findObject(CString((std::string(".") + name).c_str())));
	}
	// Returns an empty text, or "no <name>" when the container lacks that child, so a failed
	// assertion names the missing parameter. It passes group -1; a test that needs a particular
	// group calls setValue itself.
	std::string set(const char* name, std::int32_t element, double value) const
	{
		CUIParam* p = param(name);
		if (p == nullptr)
			return std::string("no ") + name;
		p->setValue(element, -1, CUIParamValues(value));
		return "";
	}
	std::string setText(const char* name, std::int32_t element, const char* text) const
	{
		CUIParam* p = param(name);
		if (p == nullptr)
			return std::string("no ") + name;
		p->setValueFromText(element, CString(text));
		return "";
	}
	std::string change(const char* name) const
	{
		return zem_test::takeFirstLine(container->onUIParamChange(param(name), 0, 0));
	}
	// Finds the same views that the container's export-specimport-list and export-specstatic-list
	// attributes point to.
	CObject* labels(const char* list) const { return tree->find((std::string("ui.labels.") + list).c_str()); }

	CSpectrumContainer* container = nullptr;
};

std::string zIndex(const CSpectrum* view)
{
	// A missing view reads "none", so a comparison fails with a message instead of dereferencing
	// null. The cast is there because the attribute is read through a non-const view.
	return view != nullptr ? zem_test::text(const_cast<CSpectrum*>(view)->getAttrString("z-index")) : "none";
}

TEST(CSpectrumContainer, LiveSlotHasAMainAndASecondaryView)
{
	CContainerTree tree;
	ASSERT_EQ(tree.error(), "");
	ASSERT_NE(tree.container, nullptr);
	const CSpectrumSlot& live = tree.container->getLiveSlot();
	ASSERT_NE(live.view, nullptr);
	ASSERT_NE(live.secondaryView, nullptr);
	EXPECT_EQ(zIndex(live.view), "100 ^");
	EXPECT_EQ(zIndex(live.secondaryView), "100 ^");
	EXPECT_EQ(zem_test::text(live.view->getAttrString("viz-name")), "s");
	EXPECT_EQ(live.secondaryView->getAttrInt("is-secondary"), 1);
	EXPECT_EQ(zem_test::text(live.secondaryView->getAttrString("viz-name")), "s-sec");
	// No "group-selector-extra": no underlay views; no import or static views either.
	EXPECT_FALSE(tree.container->getUnderlaySlot().enabled);
	EXPECT_EQ(tree.container->getUnderlaySlot().view, nullptr);
	EXPECT_EQ(tree.container->getImportSlotCount(), 0);
	EXPECT_EQ(tree.container->getStaticView(0), nullptr);
	EXPECT_EQ(tree.container->getStaticView(-1), nullptr);

	// Packets of the instance's stream reach the live view; the reset clears them.
	ASSERT_EQ(tree.setList("audio-channel-list", {"1"}, live.view), "");
	// Checked before the feed, to show that choosing a channel alone does not count as data.
	EXPECT_FALSE(tree.container->liveViewHasData(0));
	EXPECT_EQ(tree.feed({{0, 0, -1, flatBins(0.5)}}), "");
	live.view->prepareDraw();
	EXPECT_TRUE(tree.container->liveViewHasData(0));
	// The channel list was set on the main view only, so view 1 stays without data. Index 2 lies
	// outside the two live views and reads as false.
	EXPECT_FALSE(tree.container->liveViewHasData(1));
	EXPECT_FALSE(tree.container->liveViewHasData(2));
	tree.container->resetLiveViews();
	EXPECT_FALSE(live.view->getCurve()->hasData[0]);

	// "freeze" reaches both live views.
	CAttrMap params;
	params.findOrInsertCStr("state")->value.setFromString(CString("false"));
	EXPECT_EQ(zem_test::takeFirstLine(tree.container->runEvent(CString("freeze"), params)), "");
	EXPECT_TRUE(live.view->getIsFrozen());
	EXPECT_TRUE(live.secondaryView->getIsFrozen());

	// With "group-selector-extra" the underlay slot gets views of its own group selector.
	CContainerTree underlay("group-selector-extra='ui.groupsel'");
	ASSERT_EQ(underlay.error(), "");
	ASSERT_NE(underlay.container->getUnderlaySlot().view, nullptr);
	EXPECT_NE(underlay.container->getUnderlaySlot().secondaryView, nullptr);
}

TEST(CSpectrumContainer, ImportSlotsFollowTheirParameterAndTheSlotNames)
{
	CContainerTree tree("", kImportParams);
	ASSERT_EQ(tree.error(), "");
	// The text before the first backtick is the title. Here opt1=5 becomes colour index 5 and
	// opt2=1 makes the curve filled.
	ASSERT_EQ(tree.setExportSlotNames({{2, "Kick`opt1=5`opt2=1"}, {4, "Bass"}}), "");
	// The parameter counts export slots from one and keeps 0 for "off", so 3 selects export slot
	// 2, the one named "Kick".
	ASSERT_EQ(tree.set("ui-param-import-slots", 0, 3.0), "");
	ASSERT_EQ(tree.container->getImportSlotCount(), 2);
	const CSpectrumSlot* slot = tree.container->getImportSlot(0);
	EXPECT_EQ(slot->exportSlot, 2);
	EXPECT_TRUE(slot->enabled);
	EXPECT_TRUE(slot->imported);
	EXPECT_EQ(slot->colorIndex, 5);
	EXPECT_TRUE(slot->filled);
	ASSERT_NE(slot->view, nullptr);
	// Imported views get 1 where the live views get 100.
	EXPECT_EQ(zIndex(slot->view), "1 ^");
	EXPECT_EQ(zIndex(slot->secondaryView), "1 ^");
	EXPECT_EQ(slot->view->getAttrInt("export-slot"), 2);
	EXPECT_EQ(slot->view->getAttrInt("color-index"), 5);
	EXPECT_TRUE(slot->view->getIsFilled());
	// Element 1 still holds 0, so its slot exists but is disabled and has no views.
	EXPECT_FALSE(tree.container->getImportSlot(1)->enabled);
	EXPECT_EQ(tree.container->getImportSlot(1)->view, nullptr);

	// Its label: the title in the swatch's colour 5, filled.
	CObject* labels = tree.labels("import");
	ASSERT_NE(labels, nullptr);
	// Collects visible labels only, since the list may also hold hidden children. Each entry is
	// title/colour/filled.
	std::vector<std::string> shown;
	for (int k = 0; k < labels->getChildCount(); ++k)
		if (!labels->getChild(k)->getAttrBool("is-hidden"))
			shown.push_back(zem_test::text(labels->getChild(k)->getAttrString("title")) + "/" +
				zem_test::text(labels->getChild(k)->getAttrString("color")) + "/" +
				std::to_string(labels->getChild(k)->getAttrInt("is-filled")));
	EXPECT_EQ(shown, (std::vector<std::string>{"Kick/Custom5/1"}));

	// A new name for the slot: the hub's announcement re-applies the parameter.
	ASSERT_EQ(tree.setExportSlotNames({{2, "Kick`opt1=0`opt2=0"}}), "");
	// The parameter still holds 3; only the options in the name changed, which takes the colour
	// from 5 to 0 and the filling away.
	EXPECT_EQ(tree.container->getImportSlot(0)->colorIndex, 0);
	EXPECT_FALSE(tree.container->getImportSlot(0)->filled);
	EXPECT_EQ(tree.container->getImportSlot(0)->view->getAttrInt("color-index"), 0);

	// Back to 0: the slot is switched off and its views are let go.
	ASSERT_EQ(tree.set("ui-param-import-slots", 0, 0.0), "");
	EXPECT_FALSE(tree.container->getImportSlot(0)->enabled);
	EXPECT_EQ(tree.container->getImportSlot(0)->view, nullptr);
	EXPECT_EQ(tree.container->getImportSlot(0)->secondaryView, nullptr);

	// The import colours: element 0 the live slot, element 1 the underlay slot.
	ASSERT_EQ(tree.set("ui-param-import-color", 0, 7.0), "");
	// Colours are used as given, without the offset of one that the slot numbers have: 7 stays 7.
	EXPECT_EQ(tree.container->getLiveSlot().colorIndex, 7);
	EXPECT_EQ(tree.container->getLiveSlot().view->getAttrInt("color-index"), 7);
	ASSERT_EQ(tree.set("ui-param-import-color", 1, 3.0), "");
	// The underlay slot keeps its colour although this tree has no group-selector-extra and so no
	// underlay views.
	EXPECT_EQ(tree.container->getUnderlaySlot().colorIndex, 3);
}

TEST(CSpectrumContainer, AnUnderlayNeedsItsGroupParameter)
{
	// The parameter's first update already fails, and with it the tree's loading.
	CContainerTree tree("use-underlay='true'", {{"ui-param-import-color", "import-color"}});
	// Searches for the sentence instead of comparing the whole text, because the loading error may
	// carry more around it.
	EXPECT_NE(tree.error().find("Unable to find underlay group UI parameter."), std::string::npos) << tree.error();

	// The group parameter first: the colours' first update needs it.
	CContainerTree grouped("use-underlay='true'", {{"ui-param-spec-underlay-group", "underlay"}, {"ui-param-import-color", "import-color"}});
	ASSERT_EQ(grouped.error(), "");
	CUIParam* colors = grouped.param("ui-param-import-color");
	// Stores 9 in group 1 directly, while group 0 keeps its 0, so the two groups can be told
	// apart.
	colors->setValue(0, 1, CUIParamValues(9.0));
	// The group number counts from one: 2 selects group 1, whose element 0 holds the 9. The value
	// 0 below brings the colour back to 0.
	ASSERT_EQ(grouped.set("ui-param-spec-underlay-group", 0, 2.0), "");
	EXPECT_EQ(grouped.container->getUnderlaySlot().colorIndex, 9);
	ASSERT_EQ(grouped.set("ui-param-spec-underlay-group", 0, 0.0), "");
	EXPECT_EQ(grouped.container->getUnderlaySlot().colorIndex, 0);
}

// The level a static view's snapshot holds at a bin, in dB.
double storedLevel(CContainerTree& tree, std::int32_t element, std::int32_t bin)
{
	const CBuffer<std::uint8_t>* item = tree.param("ui-param-static-data")->getDataItem(element);
	// A missing item, an empty one and one that does not load all give NAN. That fails any
	// EXPECT_NEAR and lets a test ask for an empty slot with isnan.
	if (item == nullptr || item->size() == 0)
		return NAN;
	CSpectrumData data;
	if (CErrorChain* error = data.loadFromMemory(*item))
	{
		// The caller owns the returned error chain and has to release it.
		CErrorChain::release(error);
		return NAN;
	}
	// Levels are stored as 12-bit codes, so a value read back is off by up to half a step; hence
	// the tolerance of 0.04 dB.
	return data.levelOf(data.codeAt(bin));
}

TEST(CSpectrumContainer, ReferenceCurvesLandInTheStaticSlots)
{
	CContainerTree tree("", kStaticParams);
	ASSERT_EQ(tree.error(), "");
	// One level per reference kind at bin 1000, indexed by kind, so the array must grow along with
	// kReferenceKinds. At bin 93 the kinds all meet at -45.016.
	const double at1000[] = {-45.016, -55.29, -65.57, -60.43, -48.02, -49.83, -49.94, -65.84};
	for (std::int32_t kind = 0; kind < CSpectrumContainer::kReferenceKinds; ++kind)
	{
		ASSERT_EQ(zem_test::takeFirstLine(tree.container->setStaticReference(1, kind)), "") << kind;
		EXPECT_NEAR(storedLevel(tree, 1, 93), -45.016, 0.04) << kind;
		EXPECT_NEAR(storedLevel(tree, 1, 1000), at1000[kind], 0.04) << kind;
	}
	// Kind 8 changes nothing.
	const std::vector<std::uint8_t> before(tree.param("ui-param-static-data")->getDataItem(1)->data(),
		tree.param("ui-param-static-data")->getDataItem(1)->data() + tree.param("ui-param-static-data")->getDataItem(1)->size());
	// Stores kind 2 first, because the loop ended on kind 7. The level must still be kind 2's
	// -65.57 after the call with kind 8, which reports no error either.
	EXPECT_EQ(zem_test::takeFirstLine(tree.container->setStaticReference(1, 2)), "");
	EXPECT_EQ(zem_test::takeFirstLine(tree.container->setStaticReference(1, 8)), "");
	EXPECT_NEAR(storedLevel(tree, 1, 1000), -65.57, 0.04);
	// Slot 0 was never written, so the calls for slot 1 did not spill into it.
	EXPECT_TRUE(std::isnan(storedLevel(tree, 0, 1000)));

	// The reference is enabled and shown in slot 1: one channel with data, labelled.
	EXPECT_EQ(tree.param("ui-param-static-enable")->getValue(1)[0], 1.0);
	CSpectrum* view = tree.container->getStaticView(1);
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(view->getChannelCount(), 1);
	EXPECT_TRUE(view->getCurve()->hasData[0]);
	EXPECT_EQ(zIndex(view), "100 ^");
	EXPECT_EQ(view->getAttrInt("is-static"), 1);
	// Only slot 1 holds a snapshot; the empty slots get no label.
	ASSERT_EQ(tree.labels("static")->getChildCount(), 1);
	// An empty slot shows no curve.
	ASSERT_NE(tree.container->getStaticView(0), nullptr);
	// Unlike a disabled import slot, an empty static slot does have a view.
	EXPECT_FALSE(tree.container->getStaticView(0)->getCurve()->hasData[0]);
}

TEST(CSpectrumContainer, StaticSlotsTakeTheirSettings)
{
	CContainerTree tree("", kStaticParams);
	ASSERT_EQ(tree.error(), "");
	// Fills slots 0 and 2 and leaves slot 1 empty for the capture further down.
	ASSERT_EQ(zem_test::takeFirstLine(tree.container->setStaticReference(0, 0)), "");
	ASSERT_EQ(zem_test::takeFirstLine(tree.container->setStaticReference(2, 1)), "");
	ASSERT_EQ(tree.setText("ui-param-static-name", 0, "Pink"), "");
	ASSERT_EQ(tree.setText("ui-param-static-name", 2, "Tilt"), "");
	ASSERT_EQ(tree.set("ui-param-static-color", 2, 5.0), "");
	struct Case
	{
		const char* shift;
		double gain;
	};
	// Comma and point both work as the decimal sign. "loud" comes after 2.25, so its 0 shows that
	// text without a number resets the shift instead of keeping the last one.
	for (const Case& c : {Case{"-3,5", -3.5}, Case{"2.25", 2.25}, Case{"loud", 0.0}})
	{
		ASSERT_EQ(tree.setText("ui-param-static-shift", 2, c.shift), "");
		EXPECT_DOUBLE_EQ(tree.container->getStaticSlot(2)->gainShift, c.gain) << c.shift;
		EXPECT_DOUBLE_EQ(tree.container->getStaticView(2)->getCurve()->gainShift, c.gain) << c.shift;
	}
	CObject* labels = tree.labels("static");
	// Labels follow the filled slots, not the slot numbers: slot 2 is child 1 here, and becomes
	// child 0 once slot 0 is hidden.
	ASSERT_EQ(labels->getChildCount(), 2);
	EXPECT_EQ(zem_test::text(labels->getChild(0)->getAttrString("title")), "Pink");
	EXPECT_EQ(zem_test::text(labels->getChild(1)->getAttrString("title")), "Tilt");
	EXPECT_EQ(zem_test::text(labels->getChild(1)->getAttrString("color")), "Custom5");

	// Enable below 0.5: the views stay but hide, and the label goes.
	ASSERT_EQ(tree.set("ui-param-static-enable", 0, 0.4), "");
	EXPECT_FALSE(tree.container->getStaticSlot(0)->visible);
	ASSERT_NE(tree.container->getStaticView(0), nullptr);
	EXPECT_EQ(tree.container->getStaticView(0)->getAttrInt("is-hidden"), 1);
	ASSERT_EQ(labels->getChildCount(), 1);
	EXPECT_EQ(zem_test::text(labels->getChild(0)->getAttrString("title")), "Tilt");

	// A capture stores what the live view shows; without data it stores nothing, and a view
	// index other than 0 or 1 is refused.
	const CSpectrumSlot& live = tree.container->getLiveSlot();
	// Having nothing to capture is not an error; the item simply stays empty.
	EXPECT_EQ(zem_test::takeFirstLine(tree.container->captureStatic(1, 0)), "");
	EXPECT_EQ(tree.param("ui-param-static-data")->getDataItem(1)->size(), 0);
	ASSERT_EQ(tree.setList("audio-channel-list", {"1"}, live.view), "");
	EXPECT_EQ(tree.feed({{0, 0, -1, flatBins(0.1)}}), "");
	live.view->prepareDraw();
	// Runs after the feed, so it is the view index 2, not a lack of data, that keeps the slot
	// empty.
	EXPECT_EQ(zem_test::takeFirstLine(tree.container->captureStatic(1, 2)), "");
	EXPECT_EQ(tree.param("ui-param-static-data")->getDataItem(1)->size(), 0);
	EXPECT_EQ(zem_test::takeFirstLine(tree.container->captureStatic(1, 0)), "");
	// An amplitude of 0.1 in the bins is 20 * log10(0.1) = -20 dB.
	EXPECT_NEAR(storedLevel(tree, 1, 100), -20.0, 0.04);
	// A capture switches its slot on, as setting a reference does.
	EXPECT_EQ(tree.param("ui-param-static-enable")->getValue(1)[0], 1.0);
	EXPECT_TRUE(tree.container->getStaticView(1)->getCurve()->hasData[0]);
	// Static views are not frozen.
	CAttrMap params;
	EXPECT_EQ(zem_test::takeFirstLine(tree.container->runEvent(CString("freeze"), params)), "");
	EXPECT_TRUE(live.view->getIsFrozen());
	EXPECT_FALSE(tree.container->getStaticView(1)->getIsFrozen());
}

} // namespace
} // namespace ZEM_UNITY_ID

// The global look: the derived attributes from the settings and the palette's switch entries.
#include "Core/CErrorChain.h"
#include "Core/CEventRegistry.h"
#include "UI/CStdEventBridge.h"
#include "UI/CDynamicColor.h"
#include "UI/CStyle.h"
#include "support/ErrorText.h"
#include "support/FakeWindow.h"
#include "support/PaletteTree.h"
#include "support/ViewTree.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem_test::paletteColor;

namespace {

// Just the brightness varies; the editable range stays -5 to 60. The tests pass 60 or 1 for a
// switch that is on and -5 or 0 for one that is off. The value is pasted between single quotes, so
// it must not hold one.
std::string switchEntry(const char* name, const char* brightness)
{
	return paletteColor(name, std::string("editable-features='be' editable-brightness-min='-5' editable-brightness-max='60' brightness='") +
			brightness + "'");
}

// A palette with the given switch entries, the window data, the style, and an object that
// takes "is-shadow-hidden" through a live reference.
struct CStyleTree
{
	CStyleTree(const std::string& switches, const char* settings, const std::string& windows = "")
	{
		zem_test::registerFakeWindowTags();
		// The nesting sets the paths used below: the outer object is the root and "ui" its child,
		// so the style is "ui.style" and a switch "ui.palette.<name>". The settings are pasted as
		// attributes of the style, the windows as siblings after it.
		const std::string xml = "<core:object><core:object name='ui'>"
								"<ui:dynamic-palette name='palette' brightness='0' contrast='0.5' gradient-size='1' opacity='1.0' "
								"tone='454545' color-list='.color-list'><core:object name='cmods' hover-brightness='6'/>"
								"<ui:value-list-manual name='color-list'/>" +
			switches +
			"</ui:dynamic-palette><test:window-shared-data name='window-shared-data'/>"
			"<ui:style name='style' " +
			settings +
			"/><core:object name='follower' is-hidden='{*/ui.style is-shadow-hidden}'/>" +
			windows + "</core:object></core:object>";
		// The tags have to be known before loadXMLData creates objects from them.
		zem_test::registerPluginTags();
		zem_test::registerXml("StyleTree.xml", xml);
		// The root is an event bridge, so that the style hears the palette's events.
		root = zem::zemNew<zem::CStdEventBridge>();
		root->initRoot(zem::zemNew<zem::CEventRegistry>());
		// A constructor cannot return the failure, so its first line is kept here. Check error
		// before using style, which is null when the load produced none.
		error = zem_test::takeFirstLine(root->loadXMLData(CString("StyleTree.xml"), true));
		style = dynamic_cast<zem::CStyle*>(root->findObject(CString("ui.style")));
	}
	// Releases the root alone; style just points into the tree. The scope member is destroyed
	// after this body, so it still stands while the tree goes.
	~CStyleTree() { root->release(); }
	std::vector<std::string> derived() const
	{
		// The order here is the column order of Case::expected.
		static const char* const names[] = {"title-frame-spread", "title-frame-caption-border", "title-frame-spread-overlays",
			"meter-inner-border", "meter-inner-border-spread", "meter-inner-border-spread2", "is-global-light-hidden",
			"is-shadow-hidden", "overlay-gradient-opacity", "scroller-shadow-opacity", "overlay-texture-opacity",
			"overlay-texture-opacity-bg", "panel-color", "panel-gradient-color"};
		std::vector<std::string> values;
		// Texts as written; numbers as numbers, whatever their text.
		for (const char* name : names)
		{
			const std::string text = zem_test::text(style->getAttrString(name));
			char number[32];
			std::snprintf(number, sizeof number, "%g", style->getAttrDouble(name));
			// An empty text or one starting with a capital is kept, such as "B5.5" or "Panel"; the
			// rest is compared by value, so "0.330000" would read "0.33". A missing text thus
			// shows as empty and not as 0.
			values.push_back(text.empty() || (text[0] >= 'A' && text[0] <= 'Z') ? text : number);
		}
		return values;
	}

	zem_test::CSharedObjectScope writable;
	zem::CObject* root = nullptr;
	zem::CStyle* style = nullptr;
	std::string error;
};

const std::string kDefaultSwitches =
	switchEntry("FlatPanels", "60") + switchEntry("LargerPanelBorder", "-5") + switchEntry("MeterInnerBorder", "-5");
const char* const kAllOn = "ui-shadows='true' ui-spotlight='true' ui-textures='true'";

} // namespace

TEST(CStyle, DerivesItsAttributesFromTheSwitches)
{
	struct Case
	{
		const char* what;
		std::string switches;
		const char* settings;
		std::vector<std::string> expected;
	};
	// The expected numbers hang together: the overlay spread is the frame spread minus 2 (1 gives
	// -1, 0.25 gives -1.75), and the two meter spreads are the inner border plus 2 and plus 4.
	// Brightness 0 counts as off and 1 as on.
	const Case cases[] = {
		{"defaults", kDefaultSwitches, kAllOn,
			{"1", "B5.5", "-1", "0", "2", "4", "0", "0", "0", "0.33", "0.75", "1", "Panel", "PanelGradient"}},
		{"flat panels off, spotlight on", switchEntry("FlatPanels", "-5"), kAllOn,
			{"1", "B5.5", "-1", "0", "2", "4", "0", "0", "0.66", "0.33", "1", "1", "Panel", "PanelGradient"}},
		{"flat panels off, spotlight off", switchEntry("FlatPanels", "-5"), "ui-shadows='true' ui-spotlight='false' ui-textures='true'",
			{"1", "B5.5", "-1", "0", "2", "4", "1", "0", "1", "0.33", "1", "1", "Panel", "PanelGradient"}},
		{"textures and flat panels off", switchEntry("FlatPanels", "0"), "ui-shadows='false' ui-spotlight='true' ui-textures='false'",
			{"1", "B5.5", "-1", "0", "2", "4", "0", "1", "0.66", "0", "0.33", "0", "RealisticPanel", "RealisticPanelGradient"}},
		{"borders on", switchEntry("LargerPanelBorder", "60") + switchEntry("MeterInnerBorder", "1"), kAllOn,
			{"0.25", "B4", "-1.75", "1", "3", "5", "0", "0", "0", "0.33", "0.75", "1", "Panel", "PanelGradient"}},
	};
	for (const Case& c : cases)
	{
		CStyleTree tree(c.switches, c.settings);
		ASSERT_EQ(tree.error, "") << c.what;
		ASSERT_NE(tree.style, nullptr);
		EXPECT_EQ(tree.derived(), c.expected) << c.what;
	}
}

TEST(CStyle, FollowsSettingsAndPaletteChanges)
{
	CStyleTree tree(kDefaultSwitches, kAllOn);
	ASSERT_EQ(tree.error, "");
	zem::CObject* follower = tree.root->findObject(CString("ui.follower"));
	EXPECT_EQ(follower->getAttrInt("is-hidden"), 0);
	ASSERT_EQ(zem_test::takeText(tree.style->setAttr(CString("ui-shadows"), CString("false"), true)), "");
	// The change arrives through the live reference; nothing is called on the follower itself.
	EXPECT_EQ(follower->getAttrInt("is-hidden"), 1);
	// A switch entry edited through the palette re-derives without any window open.
	auto* larger = dynamic_cast<zem::CDynamicColor*>(tree.root->findObject(CString("ui.palette.LargerPanelBorder")));
	ASSERT_NE(larger, nullptr);
	ASSERT_EQ(zem_test::takeText(larger->setAttrDouble(CString("brightness"), 60, true)), "");
	EXPECT_EQ(zem_test::text(tree.style->getAttrString("title-frame-caption-border")), "B4");
	// Deriving again because of another switch must keep the border edit made above: the spread is
	// 0.25 and not the default 1.
	ASSERT_EQ(zem_test::takeText(tree.style->setAttr(CString("ui-flat-panels"), CString("true"), true)), "");
	EXPECT_EQ(zem_test::text(tree.style->getAttrString("title-frame-spread")), "0.25");
}

namespace {

// A window's root view with its renderer, laid out at its size.
std::string windowView(const char* name)
{
	// The renderer path starts with "ui.", so the view has to sit below "ui", where CStyleTree
	// pastes its windows text.
	return std::string("<ui:view name='") + name + "' is-root-view='true' width='120' height='80' window='ui." + name +
		".window-renderer'><test:window-renderer name='window-renderer'/></ui:view>";
}

} // namespace

TEST(CStyle, RepaintsEveryOpenWindowOnAChange)
{
	CStyleTree tree(kDefaultSwitches, kAllOn, windowView("main") + windowView("editor") + windowView("closed"));
	ASSERT_EQ(tree.error, "");
	zem::CWindowSharedData* shared = zem_test::sharedDataOf(tree.root);
	// Filled in the order main, editor, closed; the checks below rely on these indexes.
	std::vector<zem::CView*> roots;
	for (const char* name : {"main", "editor", "closed"})
	{
		auto* root = zem_test::findIn(tree.root, (std::string("ui.") + name).c_str());
		ASSERT_NE(root, nullptr) << name;
		ASSERT_EQ(zem_test::takeText(root->updateLayout()), "") << name;
		roots.push_back(root);
	}
	for (const char* name : {"main", "editor"})
	{
		auto* renderer = zem_test::findIn<zem::CWindowRenderer>(tree.root, (std::string("ui.") + name + ".window-renderer").c_str());
		ASSERT_NE(renderer, nullptr) << name;
		// A window counts as open once it is added to the shared data; "closed" has a renderer too
		// but is never added.
		ASSERT_EQ(zem_test::takeText(shared->addWindow(renderer)), "") << name;
	}
	struct Change
	{
		const char* what;
		const char* attribute;
		const char* value;
	};
	for (const Change& change : {Change{"shadows off", "ui-shadows", "false"}, Change{"textures off", "ui-textures", "false"},
			 Change{"a palette switch", "ui-flat-panels", "false"}})
	{
		// Cleared before each change, because the mark left by the previous round would otherwise
		// satisfy the checks of the next one.
		for (zem::CView* root : roots)
		{
			// As after a frame that painted the window.
			root->isFullyDirty = false;
			root->preparedFrame = 1;
		}
		ASSERT_EQ(zem_test::takeText(tree.style->setAttr(CString(change.attribute), CString(change.value), true)), "") << change.what;
		EXPECT_TRUE(roots[0]->isFullyDirty) << change.what;
		EXPECT_TRUE(roots[1]->isFullyDirty) << change.what;
		EXPECT_FALSE(roots[2]->isFullyDirty) << change.what << ": a window that is not open is left alone";
	}
	// A palette edit of a switch entry repaints too.
	roots[0]->isFullyDirty = false;
	auto* flat = dynamic_cast<zem::CDynamicColor*>(tree.root->findObject(CString("ui.palette.FlatPanels")));
	ASSERT_NE(flat, nullptr);
	ASSERT_EQ(zem_test::takeText(flat->setAttrDouble(CString("brightness"), -5, true)), "");
	EXPECT_TRUE(roots[0]->isFullyDirty);
}

} // namespace
} // namespace ZEM_UNITY_ID

// The scale selector: the percentage and list item its button shows, which choices it stores
// and how.
#include "UI/Controls/CSelectorScale.h"

#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CClassRegistry.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CMainLoop.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"
#include "support/EditorTree.h"
#include "support/MainLoopTreeTest.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAttrMap;
using zem::CButton;
using zem::CMainLoop;
using zem::CObject;
using zem::CString;

// What the windows were told, with the scale stored at that moment ("-" for none).
std::vector<std::string> g_windowCalls;
// Set by load() to the data name behind "ui.scale". The window handler reads the store directly by
// this name, so it sees what is written at that moment rather than what a binding has delivered.
std::string g_scaleDataName;

// A window that notes "update-window-scale" instead of acting on it.
class CNotingWindow : public zem::CWindowRenderer
{
};

// Registers the tag once per process; a second registration is avoided by looking the tag up
// first.
void registerNotingWindowTag()
{
	zem_test::registerViewTreeTags();
	if (zem::CClassRegistry::findCreator(CString("test:noting-window")) != nullptr)
		return;
	zem_test::registerTag("test:noting-window", &zem_test::createObject<CNotingWindow>, [](zem::CClassDescriptor& d) {
		// The copied descriptor keeps the behaviour of a normal window renderer. Only
		// "update-window-scale" is bound anew, so these windows can be added to the shared data
		// like others.
		d = *zem::CClassRegistry::findCreator(CString("ui:window-renderer"))->descriptor;
		d.bindEventParams("update-window-scale", [](CObject* o, CAttrMap& p) -> zem::CErrorChain* {
			// A missing mode is noted as -1, which tells it apart from the modes 1 and 2 that the
			// test expects.
			zem::CAttrValue* mode = p.findValueCStr("mode");
			const CString stored =
				zem::loadAppDataString(*zem::CAppData::getLocalScope(), CString(g_scaleDataName.c_str()), CString("-"));
			// An entry reads "first mode 1 -": the window's short name, the mode, and the stored
			// text or "-" if nothing has been stored yet.
			g_windowCalls.push_back(zem_test::text(o->getShortName()) + " mode " + std::to_string(mode != nullptr ? mode->getInt() : -1) +
				" " + zem_test::text(stored));
			return nullptr;
		});
	});
}

// "main.scale" over the shared scales "ui.scale" and "ui.scale2", its button "main.scale.button"
// and the editor's seven scales; the main loop brings the stored values back.
class CSelectorScale : public zem_test::CMainLoopTreeTest
{
protected:
	// Builds the tree and returns the load error, empty on success. secondPath lets a test point
	// shared-attribute2 at an object that does not exist; selector and button are null if the tree
	// lacks them.
	std::string load(const char* secondPath = "ui.scale2")
	{
		static int made = 0;
		// Names of their own: the scopes keep what earlier tests stored.
		const std::string n = std::to_string(++made);
		// Must stay equal to the data-name given to "scale" in the XML below, or the window
		// handler would look in the wrong entry and note "-".
		g_scaleDataName = "test-ui-scale-" + n;
		const std::string ui =
			"<core:shared-attribute name='scale' storage-type='local' attribute='scale' data-name='test-ui-scale-" + n + "' def-value='1.0'/>"
			"<core:shared-attribute name='scale2' storage-type='local' attribute='scale2' data-name='test-ui-scale2-" + n + "' def-value='1.0'/>";
		// The selector writes through the paths in shared-attribute and shared-attribute2, and
		// reads back through the bindings on scale and scale2. A choice therefore reaches the
		// button by way of the store.
		const std::string body =
			"<ui:view name='main' is-root-view='true'>"
			"<ui:selector-scale name='scale' dropdown-button-path='.button' shared-attribute='ui.scale' shared-attribute2='" +
			std::string(secondPath) +
			"' scale='{*/ui.scale scale}' scale2='{*/ui.scale2 scale2}'>"
			"<ui:value-list-manual name='ui-scale-titles'><ui:textview-p>80%;0.8</ui:textview-p><ui:textview-p>90%;0.9</ui:textview-p>"
			"<ui:textview-p>100%;1.0</ui:textview-p><ui:textview-p>110%;1.1</ui:textview-p><ui:textview-p>125%;1.25</ui:textview-p>"
			"<ui:textview-p>150%;1.5</ui:textview-p><ui:textview-p>175%;1.75</ui:textview-p></ui:value-list-manual>"
			"<ui:button-base name='button' title='' selected-item='0'/>"
			"</ui:selector-scale></ui:view>";
		std::string error;
		root = zem_test::loadViewTree("test/ui/scale" + n + ".xml", body, error, "", ui);
		selector = dynamic_cast<zem::CSelectorScale*>(root->findObject(CString("main.scale")));
		button = dynamic_cast<CButton*>(root->findObject(CString("main.scale.button")));
		return error;
	}
	// Raises the event a picked list item would raise, then runs the main loop so that the stored
	// value has come back through the binding when this returns.
	std::string select(const char* text)
	{
		CAttrMap params;
		// The index is 5 for every choice, whatever the text. The stored scale can therefore only
		// come from the text: "90%;0,9" stores 0.9000 although item 5 is 150%.
		params.findOrInsertCStr("index")->value.setInt(5);
		params.findOrInsertCStr("text")->value.setFromCString(text);
		const std::string error = zem_test::takeText(selector->runEvent(CString("select-scale"), params));
		loop.processReady();
		return error;
	}
	std::string stored(const char* name = "ui.scale", const char* attr = "scale") const
	{
		return zem_test::text(root->findObject(CString(name))->getAttrString(attr));
	}

	zem::CSelectorScale* selector = nullptr;
	CButton* button = nullptr;
};

TEST_F(CSelectorScale, TheButtonShowsThePercentageAndItsItem)
{
	ASSERT_EQ("", load());
	ASSERT_NE(nullptr, selector);
	// The default of 1.0 is shown as 100%, the third of the seven items, hence item 2.
	EXPECT_EQ("100%", zem_test::text(button->getAttrString("title")));
	EXPECT_EQ(2, button->getAttrInt("selected-item"));
	ASSERT_EQ(nullptr, selector->setAttrDouble(CString("scale"), 1.25, true));
	EXPECT_EQ("125%", zem_test::text(button->getAttrString("title")));
	EXPECT_EQ(4, button->getAttrInt("selected-item"));
	ASSERT_EQ(nullptr, selector->setAttrDouble(CString("scale"), 1.3, true));
	EXPECT_EQ("130%", zem_test::text(button->getAttrString("title")));
	EXPECT_EQ(4, button->getAttrInt("selected-item")) << "no item reads 130%: the item stays";
	ASSERT_EQ(nullptr, selector->setAttrDouble(CString("scale"), 0.805, true));
	EXPECT_EQ("81%", zem_test::text(button->getAttrString("title"))) << "halves away from zero";
	// The text always has four decimals, padded with zeros, and keeps the sign and the leading
	// zero.
	EXPECT_EQ("1.5000", zem_test::text(zem::CSelectorScale::formatScale(1.5)));
	EXPECT_EQ("0.8000", zem_test::text(zem::CSelectorScale::formatScale(0.8)));
	EXPECT_EQ("-0.1250", zem_test::text(zem::CSelectorScale::formatScale(-0.125)));
}

TEST_F(CSelectorScale, AChoiceIsStoredWithFourDecimalsAndComesBack)
{
	ASSERT_EQ("", load());
	EXPECT_EQ("", select("150%;1.5"));
	EXPECT_EQ("1.5000", stored());
	EXPECT_EQ("150%", zem_test::text(button->getAttrString("title"))) << "through the binding of \"scale\"";
	EXPECT_EQ(5, button->getAttrInt("selected-item"));
	// The second store still holds its default text "1.0", not "1.0000", which shows that it was
	// not rewritten with the same value.
	EXPECT_EQ("1.0", stored("ui.scale2", "scale2")) << "the second scale is not the active one";

	// A host scale: only the store.
	ASSERT_EQ(nullptr, root->setAttrDouble(CString("VisualScale"), 2.0, true));
	// A decimal comma is accepted: "0,9" is read as 0.9 and stored with a point.
	EXPECT_EQ("", select("90%;0,9"));
	EXPECT_EQ("0.9000", stored());

	// Anything but two pieces whose second is a positive number changes nothing.
	for (const char* ignored : {"150%", "a;1.5;b", "x;abc", "x;0", "x;-1", "x;1e999", "x;nan", ";", ""})
	{
		// The texts fail in different ways: one piece or three, no number, zero, negative, an
		// exponent too large for a double, not a number, and empty pieces. The value from the
		// previous choice must survive each of them.
		EXPECT_EQ("", select(ignored)) << ignored;
		EXPECT_EQ("0.9000", stored()) << ignored;
	}
	// "scale-usesr" shows and applies the stored scale again.
	ASSERT_EQ(nullptr, selector->setAttrInt(CString("scale-usesr"), 0, true));
	loop.processReady();
	EXPECT_EQ("0.9000", stored());
	EXPECT_EQ("90%", zem_test::text(button->getAttrString("title")));
}

TEST_F(CSelectorScale, WithoutTheSecondScaleNothingIsStored)
{
	// The first scale resolves and the choice is valid, yet its default "1.0" stays: both shared
	// attributes must be found before either is written.
	ASSERT_EQ("", load("ui.nothing"));
	EXPECT_EQ("", select("150%;1.5"));
	EXPECT_EQ("1.0", stored());
}

// Random choices: nothing is stored but positive finite scales, and nothing fails.
TEST_F(CSelectorScale, RandomChoicesStoreOnlyUsableScales)
{
	ASSERT_EQ("", load());
	// A fixed seed gives the same 400 texts on each run, so a failure can be repeated.
	std::mt19937 random(115);
	// The pieces are chosen so that valid numbers, both decimal signs, exponents, "nan", "inf" and
	// stray separators can come together by chance. Up to seven are joined, and none gives the
	// empty text.
	const char* const pieces[] = {"150%", ";", "1", "0", ".", ",", "-", "e", "9", "x", " ", "nan", "inf", "%"};
	for (int round = 0; round < 400; ++round)
	{
		std::string text;
		for (unsigned n = random() % 8; n > 0; --n)
			text += pieces[random() % std::size(pieces)];
		ASSERT_EQ("", select(text.c_str())) << text;
		bool ok = false;
		// Checked after each round, also when the choice was ignored: the stored text is then the
		// last accepted one or the default, and has to be usable as well.
		const double value = zem::CString(stored().c_str()).toDouble(&ok);
		ASSERT_TRUE(ok && std::isfinite(value) && value > 0.0) << text << " stored " << stored();
	}
}

// Without a host scale every open window hears of the change before the store and after it; a
// closing window does not; with a host scale the windows hear nothing.
TEST_F(CSelectorScale, TheWindowsTakeTheScaleAroundTheStore)
{
	registerNotingWindowTag();
	ASSERT_EQ("", load());
	zem::CWindowSharedData* shared = selector->getSharedData();
	ASSERT_NE(nullptr, shared);
	CObject* main = root->findObject(CString("main"));
	std::vector<CNotingWindow*> windows;
	for (const char* name : {"first", "closing", "second"})
	{
		CObject* made = nullptr;
		ASSERT_EQ("", zem_test::takeText(main->addChild(CString("test:noting-window"), CString(name), made)));
		auto* window = dynamic_cast<CNotingWindow*>(made);
		ASSERT_NE(nullptr, window);
		// Being a child of the main view is not relied on here; each window is also entered in the
		// shared data, the list of windows the selector is expected to tell.
		ASSERT_EQ("", zem_test::takeText(shared->addWindow(window)));
		windows.push_back(window);
	}
	// The closing window stands between the other two, so the test also shows that skipping it
	// does not end the round before "second".
	windows[1]->isClosePending = true;
	g_windowCalls.clear();
	EXPECT_EQ("", select("150%;1.5"));
	// Both windows hear mode 1 while the store is still empty, then both hear mode 2 with 1.5000
	// in place. The "-" also shows that the default of 1.0 is not written to the store by loading.
	EXPECT_EQ((std::vector<std::string>{"first mode 1 -", "second mode 1 -", "first mode 2 1.5000", "second mode 2 1.5000"}),
		g_windowCalls);

	g_windowCalls.clear();
	// A VisualScale of 2.0 on the root stands for a scale set by the host. The choice is still
	// stored, but the windows are left alone.
	ASSERT_EQ(nullptr, root->setAttrDouble(CString("VisualScale"), 2.0, true));
	EXPECT_EQ("", select("125%;1.25"));
	EXPECT_TRUE(g_windowCalls.empty());
	EXPECT_EQ("1.2500", stored());
}

} // namespace
} // namespace ZEM_UNITY_ID

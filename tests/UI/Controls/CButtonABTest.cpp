/*
 * Clicks an A/B button in a small view tree and compares what the button, its copy button and the
 * two letters show with what was sent out. A click goes in as a press and a release event; it
 * should run one exchange on the counting plug-in control and write one parameter change to the
 * recording connector. Values sent from the connector travel the other way and may only change the
 * display. The tree must have loaded without error before its pointers are used, so the tests
 * check the error text first.
 */
#include "UI/Controls/CButtonAB.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CPluginControl.h"
#include "UI/CView.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/RecordingConnector.h"
#include "support/SharedDataScope.h"
#include "support/TestTags.h"
#include "support/UIParamTree.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;
using zem_test::takeText;

// The plug-in control with its exchange counted instead of sent.
class CCountingPluginControl : public CPluginControl
{
public:
	// Both setup steps go straight to CObject, so the setup of CPluginControl itself is skipped in
	// the test tree.
	CErrorChain* init() override { return CObject::init(); }
	CErrorChain* initChilds() override { return CObject::initChilds(); }
	CErrorChain* onAb() override
	{
		++exchanges;
		return nullptr;
	}
	int exchanges = 0;
};

// The A/B button "main.ab" with its copy button after it, over a recording interface client
// whose parameter "ab" is the A/B state; withParam false leaves out its UI parameter.
struct CABTree
{
	explicit CABTree(bool withParam = true, bool withCopy = true)
	{
		zem_test::registerUIParamTestTags();
		// The descriptor of the library's plug-in control is copied, so its events work on the
		// counting class as well. The lookup result is used unchecked: that tag has to be
		// registered before this line.
		zem_test::registerTag("test:plugin-control", &zem_test::createObject<CCountingPluginControl>,
			[](CClassDescriptor& d) { d = *CClassRegistry::findCreator(CString("ui:plugin-control"))->descriptor; });
		const std::string ui = zem_test::recordingClientXml() + zem_test::bridgeXml("ab-bridge", "ab") +
			"<test:plugin-control name='plugin-control'/>";
		const std::string body = std::string("<ui:view name='main' is-root-view='true'>"
			"<ui:button-ab name='ab' copy-button-path='^ab-copy' has-view-states='true'>") +
			(withParam ? "<ui:ui-param name='ui-param-ab-state' bridge='ui.ab-bridge' group-selector='0'/>" : "") +
			"<ui:view name='labels'><ui:view name='a'/><ui:view name='b'/></ui:view></ui:button-ab>" +
			std::string(withCopy ? "<ui:button-base name='ab-copy' has-view-states='true'/>" : "") + "</ui:view>";
		// The counter gives each tree a file name of its own. On a load error the constructor
		// stops here and leaves the pointers below null.
		root = zem_test::loadViewTree("test/ui/button-ab" + std::to_string(++made) + ".xml", body, error, "", ui);
		if (!error.empty())
			return;
		connector = dynamic_cast<CRecordingConnector*>(root->findObject(CString("ui.interface-client-connector")));
		connector->describe("ab", CParamSpec{"AB"}, {{0.0}});
		// The first poll brings in the parameter's description and its value 0. Clearing
		// afterwards drops the calls made during setup, so the tests count from zero.
		connector->pollBaseData();
		connector->clear();
		ab = dynamic_cast<CButtonAB*>(root->findObject(CString("main.ab")));
		copy = dynamic_cast<CButton*>(root->findObject(CString("main.ab-copy")));
		control = dynamic_cast<CCountingPluginControl*>(root->findObject(CString("ui.plugin-control")));
	}
	~CABTree()
	{
		// The tree goes first: the shared data and the log capture are members and are destroyed
		// only after this body.
		if (root != nullptr)
			root->release();
	}
	CABTree(const CABTree&) = delete;
	CABTree& operator=(const CABTree&) = delete;

	std::string click()
	{
		// Both error texts are joined, so an empty result means that neither the press nor the
		// release failed.
		CAttrMap params;
		std::string failed = takeText(ab->runEvent(CString("mouse-press"), params));
		return failed + takeText(ab->runEvent(CString("mouse-release"), params));
	}
	// "A" or "B" as the button, its copy button and the letters show it; "mixed" otherwise.
	std::string shown() const
	{
		// The letter of the current state has the colour "Selection" and the other one "ButtonAB".
		// All four signs must agree, which catches an update that reaches only some of the views.
		// The copy button is used unchecked, so it has to exist by now.
		const bool b = ab->isStateActive(CString("b-state"));
		const std::string a = text(root->findObject(CString("main.ab.labels.a"))->getAttrString("color"));
		const std::string bColor = text(root->findObject(CString("main.ab.labels.b"))->getAttrString("color"));
		if (b == copy->isStateActive(CString("b-state")) && a == (b ? "ButtonAB" : "Selection") &&
			bColor == (b ? "Selection" : "ButtonAB"))
			return b ? "B" : "A";
		return "mixed";
	}
	static std::string text(const CString& s) { return zem_test::text(s); }

	static inline int made = 0;
	zem_test::CSharedDataScope shared;
	zem_test::CLogCapture log;
	CObject* root = nullptr;
	std::string error;
	CRecordingConnector* connector = nullptr;
	CButtonAB* ab = nullptr;
	CButton* copy = nullptr;
	CCountingPluginControl* control = nullptr;
};

TEST(CButtonAB, ClicksExchangeOnceAndWriteTheStateWhileUpdatesOnlyShowIt)
{
	CABTree tree;
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("A", tree.shown()) << "the copy button made later got the state at its view-ready";
	EXPECT_EQ("", tree.click());
	EXPECT_EQ("B", tree.shown());
	EXPECT_EQ(1, tree.control->exchanges);
	ASSERT_EQ(1, tree.connector->count("change-param"));
	EXPECT_EQ(1.0, tree.connector->of("change-param")[0]->values.at(0));
	EXPECT_EQ("", tree.click());
	EXPECT_EQ("A", tree.shown());
	EXPECT_EQ(2, tree.control->exchanges);
	ASSERT_EQ(2, tree.connector->count("change-param"));
	EXPECT_EQ(0.0, tree.connector->of("change-param")[1]->values.at(0));

	const struct
	{
		// The state is the value rounded to the nearest step: 0.4 gives 0 and A, 0.5 gives 1 and
		// B, and -0.4 gives 0 and A again.
		double value;
		const char* shown;
	} updates[] = {{0.4, "A"}, {0.5, "B"}, {-0.4, "A"}};
	for (const auto& u : updates)
	{
		EXPECT_EQ("", tree.connector->sendValues("ab", 0, 0, {u.value}));
		EXPECT_EQ(u.shown, tree.shown()) << u.value;
	}
	EXPECT_EQ(2, tree.control->exchanges) << "updates run no exchange";
	// The count is still that of the two clicks: a value that arrives must not be written back.
	EXPECT_EQ(2, tree.connector->count("change-param"));
}

TEST(CButtonAB, PressMovesTheLettersAndAClickWithoutParameterStillExchanges)
{
	CABTree tree(false);
	ASSERT_EQ("", tree.error);
	CAttrMap params;
	EXPECT_EQ("", takeText(tree.ab->runEvent(CString("mouse-press"), params)));
	// While pressed, both letters carry a shifted outer border; the release has to empty it again.
	for (const char* letter : {"main.ab.labels.a", "main.ab.labels.b"})
		EXPECT_EQ("LT1 BR-1", CABTree::text(tree.root->findObject(CString(letter))->getAttrString("outer-border")));
	EXPECT_EQ("", takeText(tree.ab->runEvent(CString("mouse-release"), params)));
	for (const char* letter : {"main.ab.labels.a", "main.ab.labels.b"})
		EXPECT_EQ("", CABTree::text(tree.root->findObject(CString(letter))->getAttrString("outer-border")));
	// With no parameter to hold it, the state still flips in the button and reaches the copy
	// button and the letters.
	EXPECT_EQ("B", tree.shown());
	EXPECT_EQ(1, tree.control->exchanges);
	EXPECT_FALSE(tree.ab->isDisabled()) << "an absent parameter is allowed";
}

// A copy button that only comes into being after a click to B shows B from its "view-ready" on,
// without another exchange.
TEST(CButtonAB, ACopyButtonMadeLaterTakesTheStateWhenReady)
{
	CABTree tree(true, false);
	ASSERT_EQ("", tree.error);
	ASSERT_EQ(nullptr, tree.copy);
	EXPECT_EQ("", tree.click());
	EXPECT_TRUE(tree.ab->isStateActive(CString("b-state")));
	CObject* main = tree.root->findObject(CString("main"));
	ASSERT_NE(nullptr, main);
	CAttrMap attrs;
	// The new button gets the same view-state setting that the markup gives the copy button in the
	// other tests.
	attrs.findOrInsertCStr("has-view-states")->value.setInt(1);
	CButton* made = nullptr;
	// It is made under "main" with the name "ab-copy", which is where the path in copy-button-path
	// leads.
	ASSERT_EQ("", takeText(main->createChild(made, CString("ui:button-base"), CString("ab-copy"), false, &attrs)));
	ASSERT_NE(nullptr, made);
	// The constructor found no copy button, so the pointer is filled in by hand before shown()
	// reads it.
	tree.copy = made;
	EXPECT_EQ("B", tree.shown());
	EXPECT_EQ(1, tree.control->exchanges) << "only the click exchanged";
	EXPECT_EQ("", tree.click());
	EXPECT_EQ("A", tree.shown());
}

} // namespace
} // namespace ZEM_UNITY_ID

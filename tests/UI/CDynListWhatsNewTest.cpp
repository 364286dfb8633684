// The version history list: releases among the shared root's children, their headings, marked
// lines and rules; and the history window of the editor's description, painted headless into
// build/test-output/whats-new.png for a person to look at.
#include "UI/CDynListWhatsNew.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CLinearBitmap.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "Platform/CNativeWindow.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/Controls/CFrame.h"
#include "UI/CWindowRenderer.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/PaletteColors.h"
#include "support/PngWriter.h"
#include "support/TempFolder.h"
#include "support/ValueListTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::Texts;

const std::string kRule = "[IMG=is.button#HR:Action]";
const std::string kMark = "[IMG=is.button#DynListCircle:ListItemMarker] ";

// A shared root of the test's own for as long as it lives; children are added by the test.
class CSharedRoot
{
public:
	CSharedRoot() : m_previous(CObject::sharedObject())
	{
		root = zemNew<CObject>();
		root->initRoot();
		CObject::setSharedObject(root);
	}
	~CSharedRoot()
	{
		CObject::setSharedObject(m_previous);
		root->release();
	}
	CSharedRoot(const CSharedRoot&) = delete;
	CSharedRoot& operator=(const CSharedRoot&) = delete;

	// A "core:object" child with the attributes given.
	CObject* add(CObject* parent, const char* name, std::vector<std::pair<const char*, const char*>> attrs = {})
	{
		CObject* child = nullptr;
		EXPECT_EQ(zem_test::takeText(parent->addChild(CString("core:object"), CString(name), child)), "");
		for (const auto& [key, value] : attrs)
			EXPECT_EQ(zem_test::takeText(child->setAttr(CString(key), CString(value), true)), "");
		return child;
	}
	// A release with one "p" per line, each holding one "content".
	CObject* addRelease(const char* name, const char* version, const char* date, const std::vector<const char*>& lines)
	{
		CObject* release = add(root, name, {{"version", version}, {"date", date}});
		for (const char* line : lines)
			add(add(release, "p"), "content", {{"value", line}});
		return release;
	}
	static Texts items()
	{
		CDynListWhatsNew list;
		CStringList fetched;
		fetched.add("left over");
		list.getItems(0, fetched);
		return zem_test::textsOf(fetched);
	}

	CObject* root = nullptr;

private:
	CObject* m_previous;
};

TEST(CDynListWhatsNew, ReleasesGiveHeadingsMarkedLinesAndRules)
{
	{
		CSharedRoot shared;
		shared.addRelease("whatsnew", "2.1", "01-mar-2024", {"Faster drawing.", "New meter."});
		shared.addRelease("whatsnew", "2.0", "10-jan-2024", {"Initial release."});
		EXPECT_EQ(CSharedRoot::items(), (Texts{"[B]Version 2.1, 01-mar-2024[/B]", kMark + "Faster drawing.",
											kMark + "New meter.", kRule, "[B]Version 2.0, 10-jan-2024[/B]",
											kMark + "Initial release."}));
	}
	{
		// The rule goes by the position among all children: a release after another child gets
		// one even when it is the first listed; "whatsnew-old" is a release too.
		CSharedRoot shared;
		shared.add(shared.root, "project");
		shared.addRelease("whatsnew", "3", "d3", {"Line."});
		shared.add(shared.root, "audio");
		shared.addRelease("whatsnew-old", "1", "d1", {});
		shared.add(shared.root, "news");
		EXPECT_EQ(CSharedRoot::items(),
			(Texts{kRule, "[B]Version 3, d3[/B]", kMark + "Line.", kRule, "[B]Version 1, d1[/B]"}));
	}
	{
		// Lines only from grandchildren; missing attributes leave empty places in the markup.
		CSharedRoot shared;
		CObject* release = shared.add(shared.root, "whatsnew");
		shared.add(release, "p", {{"value", "not a line"}});
		shared.add(shared.add(release, "p"), "content");
		EXPECT_EQ(CSharedRoot::items(), (Texts{"[B]Version , [/B]", kMark}));
	}
	{
		CSharedRoot shared;
		EXPECT_EQ(CSharedRoot::items(), Texts{});
		shared.add(shared.root, "project");
		EXPECT_EQ(CSharedRoot::items(), Texts{});
	}
}

// The editor as a host opens it, headless; the history window is opened from the title bar.
class CDynListWhatsNewWindow : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }
	void SetUp() override { zem_test::keepPreferencesIn(tmp); }
	void TearDown() override
	{
		if (root != nullptr)
			root->release();
	}

	zem_test::TempFolder tmp;
	CObject* root = nullptr;
};

TEST_F(CDynListWhatsNewWindow, TheHistoryWindowListsThePluginsReleases)
{
	ASSERT_EQ(zem_test::loadEditorTree(root), "");
	auto* opener = dynamic_cast<CView*>(root->findObject(CString("ui.main-window.c.title-bar")));
	ASSERT_NE(opener, nullptr);
	CMainLoop* loop = CMainLoop::main();
	ASSERT_NE(loop, nullptr);
	const char* base = "ui.main-window.c.title-bar.popup-1.";
	auto find = [&](const char* path) { return root->findObject(CString((std::string(base) + path).c_str())); };
	auto renderer = [&] { return dynamic_cast<CWindowRenderer*>(find("window-renderer")); };
	CAttrMap params;
	params.findOrInsertCStr("popup-tag")->value.setFromString(CString("ui:whats-new"));
	ASSERT_EQ(zem_test::takeText(opener->runEvent(CString("popup-toggle"), params)), "");
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while ((renderer() == nullptr || !renderer()->isCreated) && std::chrono::steady_clock::now() < deadline)
		loop->pump(20'000'000);
	ASSERT_NE(renderer(), nullptr);
	ASSERT_TRUE(renderer()->isCreated);

	// The list shows the shared tree's history: the newest release first, no rule above it.
	auto* list = dynamic_cast<CTextView*>(find("c.list"));
	ASSERT_NE(list, nullptr);
	auto* window = dynamic_cast<CHeadlessWindow*>(renderer()->nativeWindow);
	ASSERT_NE(window, nullptr);
	for (int tick = 0; tick < 4; ++tick)
	{
		window->invalidate(0, 0, window->frame().width, window->frame().height);
		window->paintInvalidated();
		ASSERT_EQ(zem_test::takeText(renderer()->onRenderTimer()), "");
	}
	window->paintInvalidated();
	ASSERT_GE(list->wrapper->getParagraphCount(), 2);
	EXPECT_EQ(zem_test::text(list->wrapper->getParagraph(0).text), "[B]Version 1.14, 14-dec-2026[/B]");
	EXPECT_EQ(zem_test::text(list->wrapper->getParagraph(1).text).rfind(kMark, 0), 0u);
	EXPECT_EQ(window->frame().width, 500);

	// As the server shows it: every pixel opaque.
	CLinearBitmap screen;
	const CLinearBitmap& presented = window->presentView()->screen;
	ASSERT_EQ(screen.resize(presented.width, presented.height, true), nullptr);
	screen.copyRect(presented, 0, 0, {0, 0, presented.width, presented.height});
	for (int y = 0; y < screen.height; ++y)
		for (int x = 0; x < screen.width; ++x)
			screen.pixelAt(x, y)[3] = 255;
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR) + "/whats-new.png", screen));
	// The root frame fills the window in the panel colour: below the last release and in the
	// corners (a plain root view left the window black there).
	auto* frame = dynamic_cast<CFrame*>(renderer()->getRootView());
	ASSERT_NE(frame, nullptr);
	for (const auto& [x, y] : {std::pair{1, 1}, std::pair{screen.width / 2, screen.height - 4}, std::pair{screen.width - 2, screen.height - 2}})
		EXPECT_TRUE(zem_test::isLitShadeOf(zem_test::paletteRgb(root, "Panel", frame->fillShade), zem_test::rgbAt(screen, x, y)))
			<< x << "," << y << ": " << std::hex << zem_test::rgbAt(screen, x, y);
	// Text was drawn: the list's area holds more than its background.
	std::set<std::uint32_t> colours;
	for (int y = 24; y < screen.height; y += 2)
		for (int x = 0; x < screen.width; x += 2)
			colours.insert(screen.pixelWord(x, y));
	EXPECT_GT(colours.size(), 4u);
}

} // namespace
} // namespace ZEM_UNITY_ID

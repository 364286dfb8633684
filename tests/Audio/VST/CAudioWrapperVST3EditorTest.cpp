#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "CStrictHost.h"

#include <gtest/gtest.h>

using namespace zem;
using namespace zem::vst;
using namespace zem_test::vst3host;

namespace {

// Stands for the instance: the view holds it while it lives.
class CCountedController final : public CHostCounted, public FUnknown
{
public:
	tresult queryInterface(const char*, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	ZEM_HOST_COUNTING
};

class CFrame final : public IPlugFrame, public CHostCounted
{
public:
	tresult queryInterface(const char*, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	ZEM_HOST_COUNTING
	tresult resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
};

} // namespace

TEST(CAudioWrapperVST3Editor, LinuxEmbeddingAndSizesWithoutAnEditorTree)
{
	auto* controller = new CCountedController();
	auto* view = new CAudioWrapperVST3Editor(controller, ViewRect{0, 0, 598, 296}, 1.0);
	EXPECT_EQ(controller->references(), 2u);

	const struct
	{
		const char* type;
		tresult answer;
	} rows[] = {{"X11EmbedWindowID", kResultTrue}, {"NSView", kResultFalse}, {"HWND", kResultFalse},
		{"x11embedwindowid", kResultFalse}, {nullptr, kResultFalse}};
	for (const auto& row : rows)
		EXPECT_EQ(view->isPlatformTypeSupported(row.type), row.answer) << (row.type ? row.type : "null");

	// This build has no editor definition: attaching is refused and nothing is left open.
	EXPECT_FALSE(CAudioWrapperVST3Editor::hasDefinition());
	int window = 0;
	EXPECT_EQ(view->attached(&window, "X11EmbedWindowID"), kResultFalse);
	EXPECT_EQ(view->attached(&window, "NSView"), kResultFalse);
	EXPECT_FALSE(view->isAttached());
	EXPECT_EQ(view->removed(), kResultOk);

	ViewRect size{};
	ASSERT_EQ(view->getSize(&size), kResultOk);
	EXPECT_EQ(size.right, 598);
	EXPECT_EQ(size.bottom, 296);
	ViewRect bigger{0, 0, 700, 400};
	EXPECT_EQ(view->checkSizeConstraint(&bigger), kResultFalse);
	EXPECT_EQ(bigger.right, 700);
	ASSERT_EQ(view->onSize(&bigger), kResultOk);
	ASSERT_EQ(view->getSize(&size), kResultOk);
	EXPECT_EQ(size.bottom, 400);
	EXPECT_EQ(view->canResize(), kResultFalse);
	EXPECT_EQ(view->onWheel(0.0f), kResultOk);
	EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultFalse);

	auto* frame = new CFrame();
	ASSERT_EQ(view->setFrame(frame), kResultOk);
	EXPECT_EQ(frame->references(), 2u);

	CStrictHost host;
	host.checkInterfaces(static_cast<IPlugView*>(view));
	void* scale = nullptr;
	ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid.data(), &scale), kResultOk);
	static_cast<FUnknown*>(scale)->release();
	EXPECT_TRUE(host.violations().empty()) << host.violationText();

	EXPECT_EQ(view->release(), 0u);
	EXPECT_EQ(frame->release(), 0u);
	EXPECT_EQ(controller->release(), 0u);
}

#include "UI/CViewBasePlacement.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "KespCompressor/CCreatorTables.h"
#include "UI/CView.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/TestTags.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using zem::CAttrMap;
using zem::CAttrValue;
using zem::CClassDescriptor;
using zem::CClassRegistry;
using zem::CErrorChain;
using zem::CObject;
using zem::CString;
using zem_test::text;

namespace {

const CClassDescriptor& viewDescriptor(const char* tag = "ui:view")
{
	if (CClassRegistry::findCreator(CString("core:object")) == nullptr)
	{
		zem_test::CLogCapture log;
		EXPECT_EQ(zem::CCreatorTables::registerAll(), 0);
	}
	return *CClassRegistry::findCreator(CString(tag))->descriptor;
}

CErrorChain* failure()
{
	return CErrorChain::add(nullptr, CString("test"), 1, zem::emptyString, CString("refused"));
}

// Every handler of the view bases fails, so the thunks' locations can be read.
class CFailingView : public zem::CView
{
public:
	CErrorChain* attrWidth(CAttrValue& /*value*/) override { return failure(); }
	CErrorChain* onTimer() override { return failure(); }
	CErrorChain* onMousePress(CAttrMap& /*params*/) override { return failure(); }

	int ownPresses = 0;
};

std::string location(const char* header, int line)
{
	return std::string(header) + "( " + std::to_string(line) + " )";
}

// The chain's lines: the message, the test's own location, the thunk's location.
void expectThunkLocation(CErrorChain* error, const std::string& expected)
{
	ASSERT_NE(error, nullptr);
	ASSERT_EQ(error->lineCount(), 3);
	EXPECT_EQ(text(error->line(0)), "refused");
	EXPECT_EQ(text(error->line(2)).rfind(expected, 0), 0u) << text(error->line(2));
	CErrorChain::release(error);
}

} // namespace

TEST(CViewBasePlacement, ThunksNameTheDeclaringHeaderAndLine)
{
	const CClassDescriptor& descriptor = viewDescriptor();
	CFailingView view;
	CAttrValue value;
	value.setFromCString("10");
	CAttrMap params;

	expectThunkLocation(descriptor.attrHandlers.findCStr("width")->value(&view, value),
		location("UI/Controls/../CViewBasePlacement", zem::CViewBasePlacement::attrWidthLine));
	expectThunkLocation(descriptor.eventHandlers.findCStr("timer")->value.handler(&view),
		location("UI/Controls/../CViewBaseState", zem::CViewBaseState::onTimerLine));
	expectThunkLocation(descriptor.eventHandlers.findCStr("mouse-press")->value.paramHandler(&view, params),
		location("UI/Controls/../CViewBaseCtlEvents", zem::CViewBaseCtlEvents::onMousePressLine));

	// Success passes through without a chain.
	EXPECT_EQ(descriptor.attrHandlers.findCStr("height")->value(&view, value), nullptr);
	EXPECT_EQ(descriptor.eventHandlers.findCStr("blur")->value.handler(&view), nullptr);
}

TEST(CViewBasePlacement, ADerivedClassRebindingANameReplacesTheBaseHandler)
{
	const auto registerHandlers = [](CClassDescriptor& descriptor) {
		// The view chain's names first, as a derived class's register function does.
		const CClassDescriptor& base = viewDescriptor();
		for (auto* node = base.attrHandlers.first(); node != nullptr; node = base.attrHandlers.next(node))
			descriptor.bindAttr(text(node->key).c_str(), node->value);
		for (auto* node = base.eventHandlers.first(); node != nullptr; node = base.eventHandlers.next(node))
		{
			if (node->value.takesParams)
				descriptor.bindEventParams(text(node->key).c_str(), node->value.paramHandler);
			else
				descriptor.bindEvent(text(node->key).c_str(), node->value.handler);
		}
		descriptor.bindEventParams("mouse-press", [](CObject* object, CAttrMap&) -> CErrorChain* {
			++static_cast<CFailingView*>(object)->ownPresses;
			return nullptr;
		});
	};
	if (CClassRegistry::findCreator(CString("test:pressing-view")) == nullptr)
		zem_test::registerTag("test:pressing-view", &zem_test::createObject<CFailingView>, registerHandlers);

	CObject* root = zem::zemNew<CObject>();
	root->initRoot();
	CObject* child = nullptr;
	EXPECT_EQ(zem_test::takeText(root->addChild(CString("test:pressing-view"), CString("v"), child)), "");
	auto* view = dynamic_cast<CFailingView*>(child);
	ASSERT_NE(view, nullptr);
	CAttrMap params;
	EXPECT_EQ(zem_test::takeText(view->runEvent(CString("mouse-press"), params)), "");
	EXPECT_EQ(view->ownPresses, 1);
	// The names it did not rebind still reach the base thunks.
	EXPECT_NE(zem_test::takeText(view->runEvent(CString("timer")), true).find("UI/Controls/../CViewBaseState"),
		std::string::npos);
	root->release();
}

TEST(CViewBasePlacement, EveryViewClassAnswersReleaseChildBridged)
{
	viewDescriptor();
	int views = 0;
	for (int k = 0; k < zem::CCreatorTables::kTableCount; ++k)
	{
		for (const zem::CCreatorEntry* entry = zem::CCreatorTables::table(k); entry->create != nullptr; ++entry)
		{
			CObject* object = entry->create();
			const bool isView = dynamic_cast<zem::CViewBasePlacement*>(object) != nullptr;
			object->release();
			if (!isView)
				continue;
			++views;
			const auto* bound = viewDescriptor(entry->tag).eventHandlers.findCStr("release-child-bridged");
			ASSERT_NE(bound, nullptr) << entry->tag;
			EXPECT_TRUE(bound->value.takesParams) << entry->tag;
		}
	}
	EXPECT_GT(views, 20);
}

TEST(CViewBasePlacement, EventsAreBoundInTheirForms)
{
	const CClassDescriptor& descriptor = viewDescriptor();
	const std::vector<std::pair<const char*, bool>> forms{{"blur", false}, {"focus", true}, {"mouse-enter", false},
		{"mouse-exit", false}, {"mouse-move", true}, {"mouse-wheel", true}, {"timer", false}, {"set-state", true},
		{"release-child-bridged", true}};
	for (const auto& [name, takesParams] : forms)
	{
		const auto* bound = descriptor.eventHandlers.findCStr(name);
		ASSERT_NE(bound, nullptr) << name;
		EXPECT_EQ(bound->value.takesParams, takesParams) << name;
	}
}

/*
 * Checks the undo history: how entries are added, merged, evicted and walked. A step's write
 * reaches the parameter before addEntry sees the step, so adding just files it; setPosition then
 * plays entries backwards or forwards. The position counts the applied entries, from 0 at the
 * start label up to the number of entries held. A listener on the parameter shows which step an
 * undo write came from, and a counter shows when the history reports a change.
 */
#include "Audio/CAudioParamUndo.h"

#include "support/ParamCollectorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using Values = std::vector<double>;
using zem_test::realBlock;

namespace {

class CCountingUndo : public CAudioParamUndo
{
public:
	// Sets the collector and the capacity directly, without going through the attribute and init.
	CCountingUndo(CAudioParamCollector* collector, std::int32_t capacity)
	{
		setCollector(collector);
		m_countMax = capacity;
	}
	void onUndoHistoryChanged() override { ++notifications; }
	int notifications = 0;
};

// Records which undo step wrote each change (its source).
class CSourceListener : public CUpdateListener
{
public:
	CSourceListener(CAudioParamCollector* collector, CAudioParam* param) { setNotifier(collector, param); }
	// Detaches here, while sources still exists, so that no update arrives once the vector is
	// destroyed.
	~CSourceListener() override { setNotifier(nullptr); }
	void onUpdate(const CUpdateInfo* info) override { sources.push_back(info->sender); }
	std::vector<const void*> sources;
};

class CAudioParamUndoTest : public zem_test::CParamCollectorFixture
{
protected:
	void SetUp() override
	{
		CParamCollectorFixture::SetUp();
		p = collector->getParam(CString("plugin.p"));
		p->setInfo(define({{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"},
					   {"max-values", "100"}, {"def-values", "0"}, {"is-storable", "true"}}),
			nullptr, {nullptr, nullptr, true});
	}

	// A step that sets group 0 of p to value.
	CAudioParamUndoData* step(const char* label, double value, bool mergeable = false, std::int32_t key = 0)
	{
		auto* data = zemNew<CAudioParamUndoData>();
		data->label = label;
		data->isMergeable = mergeable;
		data->mergeKey = key;
		const Values one = {value};
		// The write takes place now, with the step recording it. Steps must therefore be made in
		// the order they are added: the before value is whatever the previous write left.
		p->setValues(realBlock(0, 0, one, true), nullptr, {data, nullptr, false});
		return data;
	}

	std::vector<std::string> history(CAudioParamUndo& undo, std::int32_t& position)
	{
		CStringList labels;
		// The first label stands for the start, so n entries give n + 1 labels.
		undo.getHistory(labels, position);
		std::vector<std::string> texts;
		for (const CString* label : labels)
			texts.push_back(zem_test::text(*label));
		return texts;
	}

	double value() { return p->currentValues.getGroupValues(0)[0]; }

	CAudioParam* p = nullptr;
};

} // namespace

TEST_F(CAudioParamUndoTest, CapacityFromItsAttribute)
{
	struct Case
	{
		const char* attribute;
		std::int32_t capacity;
	};
	// An absent attribute and the values below 4 all give 4; 5 and 32 are taken as they are.
	for (const Case& c : {Case{nullptr, 4}, Case{"0", 4}, Case{"3", 4}, Case{"4", 4}, Case{"5", 5}, Case{"32", 32}})
	{
		CAudioParamUndo undo;
		if (c.attribute != nullptr)
		{
			ASSERT_EQ(undo.setAttr(CString("undo-count-max"), CString(c.attribute), false), nullptr);
		}
		ASSERT_EQ(undo.init(), nullptr);
		EXPECT_EQ(undo.getCountMax(), c.capacity) << (c.attribute != nullptr ? c.attribute : "absent");
	}
}

TEST_F(CAudioParamUndoTest, PushesEvictsAndDropsTheRedoTail)
{
	CCountingUndo undo(collector, 4);
	// A step without rows is not filed: it adds no label and sends no notice.
	undo.addEntry(zemNew<CAudioParamUndoData>()); // records nothing
	std::int32_t position = -1;
	EXPECT_EQ(history(undo, position), std::vector<std::string>{"Undo history start"});
	EXPECT_EQ(position, 0);
	EXPECT_EQ(undo.notifications, 0);

	std::vector<CAudioParamUndoData*> steps;
	for (int i = 1; i <= 5; ++i)
	{
		steps.push_back(step(("s" + std::to_string(i)).c_str(), i));
		undo.addEntry(steps.back());
	}
	// Five steps in a history of four evict s1, so its write can no longer be undone. Each add
	// sends one notice, the evicting one included.
	EXPECT_EQ(history(undo, position), (std::vector<std::string>{"Undo history start", "s2", "s3", "s4", "s5"}));
	EXPECT_EQ(position, 4);
	EXPECT_EQ(undo.notifications, 5);

	undo.setPosition(2, true);
	// At position 2 the entries s2 and s3 are applied, which leaves s3's value 3. The next step
	// records that 3 as its before value, and adding it drops s4 and s5.
	EXPECT_EQ(value(), 3.0);
	steps.push_back(step("new", 9));
	undo.addEntry(steps.back());
	EXPECT_EQ(history(undo, position), (std::vector<std::string>{"Undo history start", "s2", "s3", "new"}));
	EXPECT_EQ(position, 3);

	// Out of range, or the current position: nothing, nobody told.
	const int told = undo.notifications;
	// Three entries are held and the position is 3, so -1 and 4 are out of range and 3 is where it
	// already stands.
	for (std::int32_t target : {-1, 3, 4})
		undo.setPosition(target, true);
	EXPECT_EQ(undo.notifications, told);

	// Back to the start undoes the entries newest first, each as one hand-over.
	CSourceListener listener(collector, p);
	undo.setPosition(0, false);
	EXPECT_EQ(value(), 1.0); // the state before s2: s1 was evicted
	// steps[5] is "new", steps[2] is s3 and steps[1] is s2, so the value goes 9, 3, 2, 1. The
	// pointers are compared as addresses and not read.
	EXPECT_EQ(listener.sources, (std::vector<const void*>{steps[5], steps[2], steps[1]}));
	CAudioParamChangeList* pending = collector->takePendingChanges();
	ASSERT_NE(pending, nullptr);
	freeParamChangeList(pending);
	undo.setPosition(3, false);
	EXPECT_EQ(value(), 9.0);
}

TEST_F(CAudioParamUndoTest, MergesStepsWithEqualKeys)
{
	CCountingUndo undo(collector, 32);
	undo.addEntry(step("drag", 1, true, 7));
	// Both steps are mergeable with key 7, so the second joins the first: the label "drag" stays,
	// no further notice is sent, and the one entry runs from 0 to 2.
	undo.addEntry(step("drag more", 2, true, 7));
	std::int32_t position = 0;
	EXPECT_EQ(history(undo, position), (std::vector<std::string>{"Undo history start", "drag"}));
	EXPECT_EQ(undo.notifications, 1);
	undo.setPosition(0, false);
	EXPECT_EQ(value(), 0.0);
	undo.setPosition(1, false);
	EXPECT_EQ(value(), 2.0);

	// Key 8 differs from 7 and the plain step is not mergeable, so both become entries of their
	// own: the start label plus three.
	undo.addEntry(step("other key", 3, true, 8));
	undo.addEntry(step("plain", 4));
	EXPECT_EQ(history(undo, position).size(), 4u);

	// Undone to 1 of 3: a matching step merges into entry 0 and the redo entries stay.
	undo.setPosition(1, false);
	undo.addEntry(step("drag again", 5, true, 7));
	EXPECT_EQ(history(undo, position), (std::vector<std::string>{"Undo history start", "drag", "other key", "plain"}));
	// A merge adds no entry, so the position stays at 1 and nothing behind it is cut off.
	EXPECT_EQ(position, 1);
}

} // namespace
} // namespace ZEM_UNITY_ID

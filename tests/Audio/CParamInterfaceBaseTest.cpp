/*
 * Drives the audio side of the parameter interface with client messages and checks its answers,
 * the undo history, the host gestures and the stored values. A test either calls the editor's
 * client, which sends the command for it, or builds a CParamInterfaceMessage by hand and runs it.
 * Answers wait in a queue until the editor's poll hands them to the listeners or the test takes
 * them with takeQueued or takeCommands, so the choice and order of these calls decide what a test
 * sees. The later tests feed truncated and mutated messages to the same entry point.
 */
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "support/AllocationHook.h"
#include "support/ByteMutation.h"
#include "support/LogCapture.h"
#include "support/ParamCollectorFixture.h"
#include "support/ParamInterfacePair.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <tuple>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem_test;

namespace {

// Adds one open editor and a recording data provider to the shared fixture. Index 0 in takeQueued
// and takeCommands is this editor's queue.
class CParamInterfaceBaseTest : public CParamInterfaceFixture
{
protected:
	void SetUp() override
	{
		CParamInterfaceFixture::SetUp();
		// A failed ASSERT in the inherited SetUp leaves just that function, so without this check
		// the set-up would go on with a half-built fixture.
		if (HasFatalFailure())
			return;
		editor = &openEditor();
		base->setDataProvider(&provider);
		// Takes what opening the editor queued, so that a test can count the messages its own
		// command causes.
		editor->poll();
	}

	// A real block of one element.
	static CAudioParamValueBlock valueAt(std::int32_t group, std::int32_t element, const double& value)
	{
		// The block keeps a pointer to the caller's value, not a copy, so the value has to outlive
		// the block. That is why the tests pass named locals.
		CAudioParamValueBlock block;
		block.group = group;
		block.elementOffset = element;
		block.elementCount = 1;
		block.values = &value;
		return block;
	}
	// Reads the labels as the client knows them. After a submitted step the test has to poll
	// first, or the new label has not arrived yet.
	std::vector<std::string> history() const
	{
		std::vector<std::string> labels;
		for (int i = 0; i < editor->client->getUndoLabels().count(); ++i)
			labels.push_back(text(*editor->client->getUndoLabels()[i]));
		return labels;
	}

	// Keeps the host gestures as text in the order they came, for example "begin
	// plugin.modMain.gain 1 3" for group 1, element 3.
	CFakeDataProvider provider;
	CEditorTree* editor = nullptr;
};

// Repeated names are kept, so the size of the result is the number of messages with this command.
std::vector<std::string> only(const std::vector<std::string>& names, const std::string& command)
{
	std::vector<std::string> result;
	for (const std::string& name : names)
		if (name == command)
			result.push_back(name);
	return result;
}

} // namespace

TEST_F(CParamInterfaceBaseTest, AnEmptyHistoryGoesOutAsItsExactBytes)
{
	CParamInterfaceMessage request("request-undo-history");
	request.writeInt(0);
	ASSERT_EQ(run(request), "");
	const std::vector<CBytes> messages = takeQueued(0);
	ASSERT_EQ(messages.size(), 1u);
	// A message opens with the length of its name as a little-endian int32: 0x13 is 19, the
	// characters of "update-undo-history".
	CBytes expected = {0x13, 0, 0, 0};
	for (char c : std::string("update-undo-history"))
		expected.push_back(static_cast<std::uint8_t>(c));
	// Three int32 values, the last one 0x12 = 18, the length of the label that follows. Together:
	// 4 + 19 + 12 + 18 = 53 bytes.
	for (std::uint8_t b : {0, 0, 0, 0, 1, 0, 0, 0, 0x12, 0, 0, 0})
		expected.push_back(b);
	for (char c : std::string("Undo history start"))
		expected.push_back(static_cast<std::uint8_t>(c));
	EXPECT_EQ(expected.size(), 53u);
	EXPECT_EQ(messages[0], expected);
}

TEST_F(CParamInterfaceBaseTest, ValueBlocksHaveTheirWireForm)
{
	const auto written = [](const CAudioParamValueBlock& block) {
		CParamInterfaceMessage message("");
		bytesOf(message); // drops the empty name
		EXPECT_EQ(writeParamValues(block, message.stream()), nullptr);
		return bytesOf(message);
	};
	const double values[2] = {1.5, -2.0};
	CAudioParamValueBlock block = realBlock(2, 1, {});
	EXPECT_EQ(written(block).size(), 32u);
	// Two doubles add 2 * 8 bytes to the fixed 32, hence 48.
	block.elementCount = 2;
	block.values = values;
	EXPECT_EQ(written(block).size(), 48u);

	// Three elements of a string parameter that refer to one item: one table entry each.
	CAudioParamData items;
	// The item's index comes back as a double, because string parameters keep their elements in
	// the same double arrays as real ones.
	const double index = items.addString(CString("Bass"));
	const double same[3] = {index, index, index};
	CAudioParamValueBlock strings;
	strings.dataType = kParamDataString;
	strings.elementCount = 3;
	strings.values = same;
	strings.dataSet = &items;
	const CBytes bytes = written(strings);
	std::int32_t fields[4] = {};
	// Must stop the test on a short result, since the copy below reads 16 bytes from offset 32.
	ASSERT_GE(bytes.size(), 32u + sizeof(fields));
	std::memcpy(fields, bytes.data() + 32, sizeof(fields));
	// The three doubles are equal, yet the words after the fixed part count 1, 2, 3: on the wire
	// each element refers to an entry of its own.
	EXPECT_EQ(fields[0], 1);
	EXPECT_EQ(fields[1], 2);
	EXPECT_EQ(fields[2], 3);
	EXPECT_EQ(fields[3], 3);
}

TEST_F(CParamInterfaceBaseTest, ListeningAnswersTheCommonRowThenEveryGroupRowOnce)
{
	CAudioParam* gain = instance->param("gain");
	{
		// The storage is changed directly here, past the parameter's own methods, so the test
		// holds the lock itself. The enclosing braces release it before the listen command reads
		// the values.
		CAudioParamLock lock(gain, nullptr);
		const double common[3] = {7, 8, 9};
		const double row[2] = {4, 5};
		CAudioParamStorage& storage = gain->currentValues;
		storage.setDefaultElements(common, 3, nullptr);
		storage.setGroupCount(2);
		CAudioParamValueBlock block = realBlock(0, 0, {}, true);
		block.elementCount = 2;
		block.values = row;
		storage.setValues(block);
		// Group 1 gets a row of no elements. It must still be reported, as "values 1 0 0", and not
		// be left out or filled from the common row.
		block.group = 1;
		block.elementCount = 0;
		storage.setValues(block);
		ASSERT_EQ(storage.getGroupLength(0), 2);
		ASSERT_EQ(storage.getGroupLength(1), 0);
	}
	CRecordingParamListener listener;
	editor->client->listenParam(CString("plugin.modMain.gain"), &listener);
	// Taking the commands here keeps them from the listener, so the events checked after the
	// second listen come from that one alone. Two "update-param" messages bring three rows: the
	// common row, shown under group 9999, and the rows of groups 0 and 1.
	EXPECT_EQ(takeCommands(0), (std::vector<std::string>{"update-param-info", "update-param", "update-param"}));
	// The same again through the client.
	editor->client->listenParam(CString("plugin.modMain.gain"), &listener);
	editor->poll();
	EXPECT_EQ(listener.events, (std::vector<std::string>{"info 1", "values 9999 0 3 7 8 9", "values 0 0 2 4 5", "values 1 0 0"}));

	// A name no registry defines: its entry is made, announced without description or values.
	CRecordingParamListener unknown;
	const std::int32_t unknownId = editor->client->listenParam(CString("plugin.modMain.nothing"), &unknown);
	editor->poll();
	EXPECT_EQ(unknown.events, std::vector<std::string>{"info 0"});
	// A second "listen-param" with the same id answers nothing.
	CParamInterfaceMessage again("listen-param");
	again.writeString(CString("plugin.modMain.gain"));
	again.writeInt(unknownId);
	EXPECT_EQ(run(again), "");
	EXPECT_TRUE(takeCommands(0).empty());
}

TEST_F(CParamInterfaceBaseTest, ChangesOfListenedParametersReachTheirClientsOnly)
{
	CEditorTree& other = openEditor();
	other.poll();
	CRecordingParamListener mine;
	CRecordingParamListener theirs;
	const std::int32_t mineId = editor->client->listenParam(CString("plugin.modMain.ratio"), &mine);
	const std::int32_t theirsId = other.client->listenParam(CString("plugin.modMain.gain"), &theirs);
	// Both clients report to one base, so their ids must not collide. The second editor's ids lie
	// 65536 higher: 65536 + 1 = 65537.
	EXPECT_EQ(mineId, 1);
	EXPECT_EQ(theirsId, 65537);
	editor->poll();
	other.poll();
	// Drops the description and the first values that listening itself delivered; what remains
	// afterwards stems from the two setValue calls.
	mine.events.clear();
	theirs.events.clear();
	instance->setValue("ratio", 4);
	instance->setValue("gain", 12);
	editor->poll();
	other.poll();
	EXPECT_EQ(mine.events, std::vector<std::string>{"values 0 0 1 4"});
	EXPECT_EQ(theirs.events, std::vector<std::string>{"values 0 0 1 12"});
}

TEST_F(CParamInterfaceBaseTest, UndoStepsOpenOneHostGesturePerTouchedElement)
{
	CRecordingParamListener listener;
	const std::int32_t id = editor->client->listenParam(CString("plugin.modMain.gain"), &listener);
	const double a = 20;
	const double b = 30;
	const std::int32_t undo = editor->client->createUndoData(CString("Gain drag"), false, -1);
	// Both changes hit group 1, element 3 within one step. The second finds the gesture already
	// open, so a single "begin" is recorded, and submitting the step brings the single "end".
	editor->client->changeParam(id, valueAt(1, 3, a), undo);
	editor->client->changeParam(id, valueAt(1, 3, b), undo);
	EXPECT_EQ(provider.gestures, std::vector<std::string>{"begin plugin.modMain.gain 1 3"});
	editor->client->submitUndoData(undo, CString());
	EXPECT_EQ(provider.gestures, (std::vector<std::string>{"begin plugin.modMain.gain 1 3", "end plugin.modMain.gain 1 3"}));
	editor->poll();
	// The empty label kept the one given at creation.
	EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Gain drag"}));
	EXPECT_EQ(editor->client->getUndoPos(), 1);

	// A change of every group touches each group in use (three here): a gesture for each.
	provider.gestures.clear();
	const std::int32_t common = editor->client->createUndoData(CString("All groups"), false, -1);
	editor->client->changeParam(id, valueAt(ALL_GROUPS, 0, a), common);
	// A label given on submission replaces the one from creation: the history shows "Gain all",
	// not "All groups".
	editor->client->submitUndoData(common, CString("Gain all"));
	EXPECT_EQ(provider.gestures,
		(std::vector<std::string>{"begin plugin.modMain.gain 0 0", "begin plugin.modMain.gain 1 0",
			"begin plugin.modMain.gain 2 0", "end plugin.modMain.gain 0 0", "end plugin.modMain.gain 1 0",
			"end plugin.modMain.gain 2 0"}));
	editor->poll();
	EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Gain drag", "Gain all"}));
}

// A change of every group is stored as a change of each group in use, so undo gives every group
// back and a saved preset holds the new value for each. (Kept as the common row it lived only
// in the default elements, which neither the step nor the preset holds.)
TEST_F(CParamInterfaceBaseTest, AChangeOfEveryGroupIsUndoneAndSavedGroupByGroup)
{
	CRecordingParamListener listener;
	const std::int32_t id = editor->client->listenParam(CString("plugin.modMain.gain"), &listener);
	CAudioParam* gain = instance->param("gain");
	// Groups 0 and 1 get different values and group 2 is left alone, so that an undo which
	// restored one common value to all three would be noticed.
	gain->setValue(0, nullptr, nullptr, 20);
	gain->setValue(1, nullptr, nullptr, 21);
	// Returns -1 when the group has no such element, a number that none of the checks expects, so
	// a missing element fails as a plain mismatch.
	const auto read = [&](std::int32_t group) {
		CAudioParamLock lock(gain, nullptr);
		const double* value = gain->currentValues.getElement(group, 0);
		return value != nullptr ? *value : -1.0;
	};
	const double half = 50;
	const std::int32_t undo = editor->client->createUndoData(CString("All groups"), false, -1);
	editor->client->changeParam(id, valueAt(ALL_GROUPS, 0, half), undo);
	editor->client->submitUndoData(undo, CString("Gain all"));
	for (std::int32_t g = 0; g < 3; ++g)
		EXPECT_EQ(instance->value("gain", g), 50.0) << g;
	// Has to be stored before the undo below, while all three groups hold 50. The undo then takes
	// the live values back to 20, 21 and 10, so the 50 read after applyValues can come from the
	// preset alone.
	CAudioPreset saved;
	instance->master->storeValues(&saved, -1);

	editor->client->setUndoHistoryPos(0);
	EXPECT_EQ(read(0), 20.0);
	EXPECT_EQ(read(1), 21.0);
	EXPECT_EQ(read(2), 10.0) << "the definition's default, as before the change";
	ASSERT_EQ(takeFirstLine(instance->master->applyValues(saved.values, false, false, nullptr, -1, -1, false)), "");
	for (std::int32_t g = 0; g < 3; ++g)
		EXPECT_EQ(read(g), 50.0) << g;
}

TEST_F(CParamInterfaceBaseTest, ReplacedAndMismatchedStepsEndNoGesture)
{
	CRecordingParamListener listener;
	const std::int32_t id = editor->client->listenParam(CString("plugin.modMain.gain"), &listener);
	// Sends the command by hand because the test must choose the id itself: the same 77 has to be
	// used twice, while the client's createUndoData hands out its own ids.
	const auto create = [this](std::int32_t undoId) {
		CParamInterfaceMessage message("create-undo-data");
		message.writeInt(undoId);
		message.writeString(CString("Step"));
		message.writeInt(0);
		message.writeInt(-1);
		return run(message);
	};
	const double value = 40;
	ASSERT_EQ(create(77), "");
	editor->client->changeParam(id, valueAt(0, 0, value), 77);
	// The same id again replaces the open step. The record stays at its one "begin": neither the
	// replacement nor the removal of the new step, which has touched nothing, adds an "end".
	ASSERT_EQ(create(77), "");
	EXPECT_EQ(provider.gestures, std::vector<std::string>{"begin plugin.modMain.gain 0 0"});
	editor->client->removeUndoData(77);
	EXPECT_EQ(provider.gestures.size(), 1u);

	// A block of another element size changes nothing and begins nothing.
	const std::int32_t undo = editor->client->createUndoData(CString("Wrong"), false, -1);
	const double pair[2] = {1, 2};
	CAudioParamValueBlock wrong = valueAt(0, 0, value);
	// The value pointer is changed along with the size, so the block is complete in itself with
	// two doubles. What remains wrong is the size against that of the parameter.
	wrong.elementSize = 2;
	wrong.values = pair;
	editor->client->changeParam(id, wrong, undo);
	EXPECT_EQ(provider.gestures.size(), 1u);
	EXPECT_EQ(instance->value("gain"), 40.0);
	// Clears earlier answers so that the check sees what the submission sends. The step holds no
	// change, so it must not enter the history.
	takeQueued(0);
	editor->client->submitUndoData(undo, CString());
	EXPECT_TRUE(only(takeCommands(0), "update-undo-history").empty());
}

TEST_F(CParamInterfaceBaseTest, HistoryPositionsOutsideOrUnchangedBroadcastNothing)
{
	CRecordingParamListener listener;
	const std::int32_t id = editor->client->listenParam(CString("plugin.modMain.gain"), &listener);
	const double value = 50;
	const double before = instance->value("gain");
	const std::int32_t undo = editor->client->createUndoData(CString("Step"), false, -1);
	editor->client->changeParam(id, valueAt(0, 0, value), undo);
	editor->client->submitUndoData(undo, CString());
	takeQueued(0);
	// The history holds the start entry and "Step", so 0 and 1 are the valid positions, and the
	// submission left it at 1. Thus -1 and 2 lie outside, and 1 is no move.
	for (std::int32_t position : {-1, 2, 1})
	{
		editor->client->setUndoHistoryPos(position);
		EXPECT_TRUE(only(takeCommands(0), "update-undo-history").empty()) << position;
	}
	// A real move, from 1 to 0: it is broadcast once and brings the earlier gain back.
	editor->client->setUndoHistoryPos(0);
	EXPECT_EQ(only(takeCommands(0), "update-undo-history").size(), 1u);
	EXPECT_EQ(instance->value("gain"), before);
}

TEST_F(CParamInterfaceBaseTest, AnEditorClosedMidDragEndsEachGestureOnce)
{
	CRecordingParamListener listener;
	const std::int32_t id = editor->client->listenParam(CString("plugin.modMain.gain"), &listener);
	const double value = 60;
	const std::int32_t undo = editor->client->createUndoData(CString("Drag"), false, -1);
	editor->client->changeParam(id, valueAt(0, 0, value), undo);
	editor->client->changeParam(id, valueAt(1, 0, value), undo);
	// One step, although it holds two open gestures, one for each group touched.
	ASSERT_EQ(base->openUndoStepCount(), 1);
	// Closes with the step neither submitted nor removed, so the base itself has to end both
	// gestures and to drop the step and the parameter listener that belonged to this client.
	editor->close();
	EXPECT_EQ(provider.gestures,
		(std::vector<std::string>{"begin plugin.modMain.gain 0 0", "begin plugin.modMain.gain 1 0",
			"end plugin.modMain.gain 0 0", "end plugin.modMain.gain 1 0"}));
	EXPECT_EQ(base->openUndoStepCount(), 0);
	EXPECT_EQ(base->paramListenerCount(), 0);
}

// Elements come from outside: every command that carries one stops at the parameter's element
// limit before anything changes, undo step and host gestures included.
TEST_F(CParamInterfaceBaseTest, ElementsAtOrPastTheLimitAreRefusedAndChangeNothing)
{
	CRecordingParamListener listener;
	const std::int32_t id = editor->client->listenParam(CString("plugin.modMain.gain"), &listener);
	editor->poll();
	CAudioParam* gain = instance->param("gain");
	const std::int32_t limit = gain->getElementLimit();
	// 1 << 20 is 1048576, the number the error text below spells out.
	ASSERT_EQ(limit, 1 << 20);
	// A copy, not a pointer into the storage: a write that slipped through could change the values
	// in place or move them.
	const std::vector<double> before(gain->currentValues.getGroupValues(0),
		gain->currentValues.getGroupValues(0) + gain->currentValues.getGroupLength(0));
	const std::int32_t undo = editor->client->createUndoData(CString("Reset"), false, -1);
	// The limit is the first element refused, since indices run from 0 to 1048575. INT32_MAX adds
	// the case where element + 1 no longer fits an int32.
	for (std::int32_t element : {limit, limit + 1, INT32_MAX})
	{
		SCOPED_TRACE(element);
		CParamInterfaceMessage reset("reset-param");
		for (std::int32_t v : {id, 0, element, undo, 0})
			reset.writeInt(v);
		EXPECT_EQ(run(reset), "Invalid element " + std::to_string(element)
				+ " of parameter 'plugin.modMain.gain' (limit 1048576).");
		CParamInterfaceMessage change("change-param");
		change.writeInt(id);
		change.writeInt(undo);
		const double value = 5;
		// Writing succeeds even with an offset out of range, so the refusal expected next has to
		// come from the side that reads the block.
		ASSERT_EQ(writeParamValues(valueAt(0, element, value), change.stream()), nullptr);
		EXPECT_EQ(run(change), "Invalid value block (group 0, offset " + std::to_string(element)
				+ ", count 1, esize 1, dtype 0).");
	}
	EXPECT_EQ(std::vector<double>(gain->currentValues.getGroupValues(0),
				  gain->currentValues.getGroupValues(0) + gain->currentValues.getGroupLength(0)),
		before);
	EXPECT_TRUE(provider.gestures.empty());
	EXPECT_TRUE(takeQueued(0).empty());
	// The step has stayed empty, as both commands were refused before they could add to it, so
	// submitting it leaves the history as it was.
	editor->client->submitUndoData(undo, CString());
	EXPECT_TRUE(only(takeCommands(0), "update-undo-history").empty());
}

// A reset of an element far past the group's end is one gap-filled write: the group grows once,
// and the command's heap calls do not depend on how far the element lies.
TEST_F(CParamInterfaceBaseTest, ResettingAFarElementGrowsTheGroupInOneWrite)
{
	// What one reset command cost on the heap: the number of calls and the size of the largest
	// single request.
	struct CRun
	{
		std::uint64_t heapCalls = 0;
		std::size_t largestRequest = 0;
	};
	CRecordingParamListener gainListener;
	CRecordingParamListener ratioListener;
	const std::int32_t gainId = editor->client->listenParam(CString("plugin.modMain.gain"), &gainListener);
	const std::int32_t ratioId = editor->client->listenParam(CString("plugin.modMain.ratio"), &ratioListener);
	editor->poll();
	gainListener.events.clear();
	const auto reset = [this](std::int32_t listenerId, std::int32_t element) {
		CParamInterfaceMessage message("reset-param");
		for (std::int32_t v : {listenerId, 0, element, -1, 0})
			message.writeInt(v);
		// The message is turned into bytes before counting starts, so that the allocations for
		// building it do not enter the figures.
		const CBytes bytes = bytesOf(message);
		CRun counted;
		CErrorChain* error = nullptr;
		{
			// The scope covers the command alone and ends before the error is examined, because
			// the strings made there allocate as well.
			CAllocationScope scope;
			error = baseConnector->processClientData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
			counted.heapCalls = scope.counts().heapCalls;
			counted.largestRequest = scope.counts().largestRequest;
		}
		EXPECT_EQ(takeFirstLine(error), "");
		return counted;
	};
	// Two parameters of the same form, one group element each: near and far.
	const CRun near = reset(ratioId, 10000);
	// Uses a second parameter, since a row that the near reset had already grown would need a
	// smaller extension and make the counts incomparable.
	const CRun far = reset(gainId, 100000);
	// The last entry of each tuple is the value expected in the filled elements. It is checked at
	// the target and halfway to it, inside the gap between the old end of the row and the target.
	for (const auto& [name, element, fill] : {std::tuple{"ratio", 10000, 2.0}, std::tuple{"gain", 100000, 10.0}})
	{
		const CAudioParamStorage& values = instance->param(name)->currentValues;
		ASSERT_EQ(values.getGroupLength(0), element + 1) << name;
		EXPECT_EQ(values.getGroupValues(0)[element / 2], fill) << name;
		EXPECT_EQ(values.getGroupValues(0)[element], fill) << name;
	}
	// One "update-param" carries the whole run.
	editor->poll();
	ASSERT_EQ(gainListener.events.size(), 1u);
	// Offset 1 and count 100000: the row held element 0 before and now has 1 + 100000 = 100001
	// elements. Twenty-five characters cover the header and the first two values, which spares
	// comparing the whole text.
	EXPECT_EQ(gainListener.events[0].substr(0, 25), "values 0 1 100000 10 10 1");
	if (!allocationHookActive())
		return; // sanitizer builds keep their own allocator
	// Equal counts for 10000 and 100000 elements rule out growth in steps, which would need more
	// calls for the longer way. The size check below shows that one request held the whole row, at
	// least 100000 * 8 = 800000 bytes.
	EXPECT_EQ(far.heapCalls, near.heapCalls);
	EXPECT_LT(far.heapCalls, 64u);
	EXPECT_GE(far.largestRequest, 100000u * sizeof(double));
}

TEST_F(CParamInterfaceBaseTest, RegistriesAnswerNamesPresetsAndBanks)
{
	CRecordingRegistryListener listener;
	std::int32_t id = 0;
	// The call fills in id, which the later registry commands need. The listener is told of the
	// listening at once, while the preset lists arrive with the poll.
	editor->client->listenRegistry(CString("plugin.param-registry"), &listener, id);
	EXPECT_EQ(listener.listens, 1);
	editor->poll();
	ASSERT_EQ(listener.updates.size(), 2u);
	// Finding the text by rfind from position 0 with result 0 is a test for a prefix; the rest of
	// the line is left open.
	EXPECT_EQ(listener.updates[0].rfind("session zz99 0 ", 0), 0u) << listener.updates[0];
	EXPECT_EQ(listener.updates[1].rfind("factory zz99 -1 ", 0), 0u) << listener.updates[1];

	// Not the master: one list, empty.
	CRecordingRegistryListener eq;
	std::int32_t eqId = 0;
	editor->client->listenRegistry(CString("plugin.param-registry-eq"), &eq, eqId);
	editor->poll();
	EXPECT_EQ(eq.updates, std::vector<std::string>{"session ZMKF -1"});

	listener.updates.clear();
	editor->client->renamePreset(id, 1, CString("Renamed"));
	editor->poll();
	ASSERT_EQ(listener.updates.size(), 1u);
	EXPECT_NE(listener.updates[0].find("Renamed"), std::string::npos);

	// 41 and 42 are numbers the test picks. They come back at the front of the answers, so a
	// client can match an answer to its request.
	editor->client->requestPreset(id, 41, true, 1, -1);
	editor->client->requestBank(id, 42, true);
	editor->poll();
	EXPECT_EQ(listener.presets, std::vector<std::string>{"41 zz99:Second"});
	EXPECT_EQ(listener.banks, std::vector<std::string>{"42 Factory ROM 3"});

	// A bad factory index: the answer ends after its kind.
	takeQueued(0);
	editor->client->requestPreset(id, 43, true, 99, -1);
	const std::vector<CBytes> answers = takeQueued(0);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(commandOf(answers[0]), "registry-data");
	// 4 bytes of length, the 13 characters of "registry-data" and 12 bytes of arguments, with no
	// preset record behind them.
	EXPECT_EQ(answers[0].size(), 4u + 13u + 12u);

	CParamInterfaceMessage unknown("set-current-program");
	unknown.writeInt(7);
	unknown.writeInt(0);
	EXPECT_EQ(run(unknown), "No param registry object '7' found.");
	std::int32_t noneId = 0;
	// Listening to a name without a registry still makes an entry for the id. A command with that
	// id therefore gets the "is NULL" error, unlike the id 7 above, which was not listened to and
	// is not found.
	editor->client->listenRegistry(CString("plugin.no-registry"), nullptr, noneId);
	CParamInterfaceMessage none("activate-default-preset");
	none.writeInt(noneId);
	EXPECT_EQ(run(none), "Param registry object '" + std::to_string(noneId) + "' is NULL.");
}

ZEM_THREAD_TEST_F(CParamInterfaceBaseTest, ConcurrentRegistryNotificationsAndListensDoNotDeadlock)
{
	std::atomic<bool> done{false};
	// Each rename notifies the registry's listeners from this thread while the test's thread adds
	// and removes listeners. If the two paths took their locks in opposite order, the test would
	// hang here sooner or later.
	std::thread renamer([this, &done] {
		for (int i = 0; i < 10000; ++i)
			instance->master->renamePreset(1, CString(i % 2 == 0 ? "Even" : "Odd"), nullptr);
		done = true;
	});
	int rounds = 0;
	for (std::int32_t i = 0; i < 10000; ++i)
	{
		CParamInterfaceMessage listen("listen-registry");
		listen.writeString(CString("plugin.param-registry"));
		// Each round uses a fresh id and gives it back in the same round, so the listener count
		// must end at 0.
		listen.writeInt(1000 + i);
		ASSERT_EQ(run(listen), "");
		CParamInterfaceMessage unlisten("unlisten-registry");
		unlisten.writeInt(1000 + i);
		ASSERT_EQ(run(unlisten), "");
		++rounds;
		// Empties the queue now and then, since the answers to 10000 listens and the rename
		// notifications would otherwise pile up.
		if (i % 512 == 0)
			takeQueued(0);
	}
	renamer.join();
	EXPECT_TRUE(done);
	EXPECT_EQ(rounds, 10000);
	EXPECT_EQ(base->registryListenerCount(), 0);
}

namespace {

// One well-formed message of every command of the audio side, for the state a fixture built
// (ids of a listened parameter and registry, an open undo step, a visualisation listener), with
// the length of its fixed part: cut anywhere before it, a command must fail.
struct CSampleCommand
{
	std::string name;
	CBytes bytes;
	// Cuts are made below this length. For a command with a record at its end that the receiver
	// may drop, it excludes the record, since a cut inside it need not fail.
	std::size_t fixedBytes;
};

// Opens one of each thing a command can refer to, so that the ids in the sample messages are live
// and a failure comes from the missing bytes, not from an unknown id.
class CParamInterfaceInputTest : public CParamInterfaceBaseTest
{
protected:
	void SetUp() override
	{
		CParamInterfaceBaseTest::SetUp();
		if (HasFatalFailure())
			return;
		paramId = editor->client->listenParam(CString("plugin.modMain.gain"), &paramListener);
		editor->client->listenRegistry(CString("plugin.param-registry"), &registryListener, registryId);
		undoId = editor->client->createUndoData(CString("Open"), false, -1);
		vizId = editor->client->listenViz(-1, CString("meter"));
		// The preset in its byte form, taken from the master registry, serves as the payload of
		// "activate-preset" and "set-default-preset".
		CWriteSeqBuffer preset;
		ASSERT_EQ(instance->master->acquirePreset(false, -1, -1, preset), nullptr);
		preset.takeData(presetRecord);
		editor->poll();
		// Leaves the queue empty, so an answer that a truncated command should not have sent shows
		// up in the queued count of state().
		takeQueued(0);
	}

	std::vector<CSampleCommand> samples() const
	{
		std::vector<CSampleCommand> list;
		const auto add = [&list](CParamInterfaceMessage& message, const char* name, bool recordFollows = false) {
			// bytesOf takes the content out of the message, so it is called once and the length is
			// read from the copy.
			CBytes bytes = bytesOf(message);
			list.push_back({name, bytes, recordFollows ? 0 : bytes.size()});
		};
		// For the commands whose arguments are a single int32.
		const auto withId = [&](const char* name, std::int32_t id) {
			CParamInterfaceMessage message(name);
			message.writeInt(id);
			add(message, name);
		};
		{
			CParamInterfaceMessage m("create-undo-data");
			// The ids 900 to 903 lie apart from those the fixture obtained, so the commands that
			// create an entry do not meet one already in use.
			m.writeInt(900);
			m.writeString(CString("Label"));
			m.writeInt(0);
			m.writeInt(-1);
			add(m, "create-undo-data");
		}
		withId("remove-undo-data", undoId);
		{
			CParamInterfaceMessage m("submit-undo-data");
			m.writeInt(undoId);
			m.writeString(CString("Submitted"));
			add(m, "submit-undo-data");
		}
		withId("request-undo-history", 0);
		withId("set-undo-history-pos", 0);
		{
			CParamInterfaceMessage m("listen-param");
			m.writeString(CString("plugin.modMain.ratio"));
			m.writeInt(901);
			add(m, "listen-param");
		}
		withId("unlisten-param", paramId);
		{
			CParamInterfaceMessage m("change-param");
			m.writeInt(paramId);
			m.writeInt(undoId);
			const double value = 33;
			EXPECT_EQ(writeParamValues(valueAt(0, 0, value), m.stream()), nullptr);
			add(m, "change-param");
		}
		{
			CParamInterfaceMessage m("reset-param");
			for (std::int32_t v : {paramId, -1, -1, undoId, 0})
				m.writeInt(v);
			add(m, "reset-param");
		}
		{
			CParamInterfaceMessage m("listen-registry");
			m.writeString(CString("plugin.param-registry"));
			m.writeInt(902);
			add(m, "listen-registry");
		}
		withId("unlisten-registry", registryId);
		for (const char* name : {"set-current-program", "activate-factory-preset"})
		{
			CParamInterfaceMessage m(name);
			m.writeInt(registryId);
			m.writeInt(1);
			add(m, name);
		}
		{
			CParamInterfaceMessage m("rename-preset");
			m.writeInt(registryId);
			m.writeInt(1);
			m.writeString(CString("Name"));
			add(m, "rename-preset");
		}
		{
			CParamInterfaceMessage m("activate-preset");
			m.writeInt(registryId);
			m.writeInt(-1);
			EXPECT_EQ(m.stream().write(presetRecord.data(), presetRecord.size()), nullptr);
			add(m, "activate-preset");
		}
		{
			CParamInterfaceMessage m("request-preset");
			for (std::int32_t v : {registryId, 5, 1, 0, -1})
				m.writeInt(v);
			add(m, "request-preset");
		}
		{
			CParamInterfaceMessage m("request-bank");
			for (std::int32_t v : {registryId, 6, 1})
				m.writeInt(v);
			add(m, "request-bank");
		}
		{
			// The registry reads the record itself and drops what it cannot read.
			CParamInterfaceMessage m("set-default-preset");
			m.writeInt(registryId);
			CBytes fixed = bytesOf(m);
			// The message is empty after bytesOf, so the record is appended to a copy of its fixed
			// part. That part is 4 + 18 + 4 = 26 bytes: the length, the name and the registry id.
			CBytes bytes = fixed;
			bytes.insert(bytes.end(), presetRecord.data(), presetRecord.data() + presetRecord.size());
			list.push_back({"set-default-preset", bytes, fixed.size()});
		}
		for (const char* name : {"activate-default-preset", "exchange-shadow-preset", "update-shadow-preset"})
			withId(name, registryId);
		{
			CParamInterfaceMessage m("listen-viz");
			m.writeInt(-1);
			m.writeString(CString("meter"));
			m.writeInt(903);
			add(m, "listen-viz");
		}
		withId("unlisten-viz", vizId);
		{
			CParamInterfaceMessage m("request-viz-data");
			m.writeInt(0);
			m.writeDouble(30.0);
			add(m, "request-viz-data");
		}
		for (const char* name : {"request-export-slot-names", "request-internal-channel-count", "request-group-count",
				 "request-io-channel-counts", "request-sample-rate"})
			withId(name, 0);
		{
			CParamInterfaceMessage m("import-channel-labels");
			// This command has no arguments, so each cut falls into the length or the name.
			add(m, "import-channel-labels");
		}
		return list;
	}

	// What a command could change.
	std::vector<int> state() const
	{
		// Counts taken together as a vector, so a single comparison tells whether a command added
		// or removed a listener or a step, queued an answer, imported labels or touched a gesture.
		return {base->paramListenerCount(), base->registryListenerCount(), base->openUndoStepCount(),
			base->vizRegistrationCount(), baseConnector->queuedCount(0), provider.imports,
			static_cast<int>(provider.gestures.size())};
	}

	CRecordingParamListener paramListener;
	CRecordingRegistryListener registryListener;
	std::int32_t paramId = 0;
	std::int32_t registryId = 0;
	std::int32_t undoId = 0;
	std::int32_t vizId = 0;
	CBuffer<std::uint8_t> presetRecord;
};

} // namespace

TEST_F(CParamInterfaceInputTest, EveryCommandCutShortFailsAndChangesNothing)
{
	const std::vector<CSampleCommand> commands = samples();
	// Guards the list itself: when a command is added to or dropped from samples(), this number
	// has to follow.
	EXPECT_EQ(commands.size(), 30u);
	const std::vector<int> before = state();
	const std::string premature = "Premature end of memory resource while reading";
	for (const CSampleCommand& command : commands)
	{
		// Runs from an empty message to one byte short of the fixed part. No command is carried
		// out in full, so one set of ids and one reference state serve for the whole loop.
		for (std::size_t cut = 0; cut < command.fixedBytes; ++cut)
		{
			zem::CErrorChain* error = baseConnector->processClientData(command.bytes.data(), static_cast<std::int32_t>(cut));
			// Has to be an ASSERT, as the next line reads through the pointer.
			ASSERT_NE(error, nullptr) << command.name << " cut at " << cut;
			EXPECT_GE(error->lineCount(), 2) << command.name;
			const std::string first = takeFirstLine(error);
			// A value block's or a preset's own bound on its values' bytes comes first where it applies.
			const bool expected = first.rfind(premature, 0) == 0
				|| (command.name == "change-param" && first.rfind("The data set claims", 0) == 0)
				|| (command.name == "activate-preset" && first.rfind("The preset claims", 0) == 0);
			EXPECT_TRUE(expected) << command.name << " cut at " << cut << ": " << first;
			ASSERT_EQ(state(), before) << command.name << " cut at " << cut;
		}
		// The same failure seen from the client's side: half of the fixed part goes through the
		// editor's connector, which reports the refusal as false.
		const CBytes cut(command.bytes.begin(), command.bytes.begin() + static_cast<std::ptrdiff_t>(command.fixedBytes / 2));
		EXPECT_FALSE(editor->connector->sendBaseData(bufferOf(cut))) << command.name;
	}
}

TEST_F(CParamInterfaceInputTest, AStringBeyondTheLimitIsRefused)
{
	CParamInterfaceMessage message("listen-param");
	message.writeString(CString(std::string(61441, 'x').c_str()));
	message.writeInt(904);
	EXPECT_EQ(run(message), "String length 61441 too long in readString().");
	// The one listener is the gain listener from SetUp; the refused command has made no entry of
	// its own.
	EXPECT_EQ(base->paramListenerCount(), 1);
}

TEST_F(CParamInterfaceInputTest, RandomMessagesLeaveTheBaseSound)
{
	const std::vector<CSampleCommand> commands = samples();
	// A fixed seed gives the same sequence of numbers in each run, so a failing round can be
	// repeated.
	std::mt19937 random(2911);
	for (int round = 0; round < 5000; ++round)
	{
		CBytes bytes = commands[random() % commands.size()].bytes;
		// The arguments are what matters: a broken name only meets the event lookup.
		const std::size_t start = 4 + commandOf(bytes).size();
		const int changes = 1 + static_cast<int>(random() % 4);
		// The size is tested before each change because mutateAt may alter the length, and the
		// remainder by bytes.size() - start needs at least one byte of arguments.
		// "import-channel-labels" has none, so it goes out unchanged.
		for (int i = 0; i < changes && bytes.size() > start; ++i)
			mutateAt(bytes, start + random() % (bytes.size() - start), random);
		CErrorChain* error = baseConnector->processClientData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
		// Both outcomes are accepted, since a mutated message may still be valid. An error must
		// carry at least one line, and the chain is released here because this test owns it.
		EXPECT_TRUE(error == nullptr || error->lineCount() > 0);
		CErrorChain::release(error);
		if (round % 64 == 0)
		{
			// Polling lets the client read the answers to the odd values and keeps the queue
			// short; the capture takes the log lines this may cause.
			CLogCapture log;
			editor->poll();
		}
	}
	CLogCapture log;
	editor->poll();
	// After this last poll the queue must be empty, which shows that the connection still works
	// after 5000 mutated messages.
	EXPECT_EQ(baseConnector->queuedCount(0), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID

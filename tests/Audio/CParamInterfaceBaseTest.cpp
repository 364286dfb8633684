#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLock.h"
#include "support/ParamCollectorFixture.h"
#include "support/ParamInterfacePair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace zem;
using namespace zem_test;

namespace {

class CParamInterfaceBaseTest : public CParamInterfaceFixture
{
protected:
	void SetUp() override
	{
		CParamInterfaceFixture::SetUp();
		if (HasFatalFailure())
			return;
		editor = &openEditor();
		base->setDataProvider(&provider);
		editor->poll();
	}

	// A real block of one element.
	static CAudioParamValueBlock valueAt(std::int32_t group, std::int32_t element, const double& value)
	{
		CAudioParamValueBlock block;
		block.group = group;
		block.elementOffset = element;
		block.elementCount = 1;
		block.values = &value;
		return block;
	}
	std::vector<std::string> history() const
	{
		std::vector<std::string> labels;
		for (int i = 0; i < editor->client->getUndoLabels().count(); ++i)
			labels.push_back(text(*editor->client->getUndoLabels()[i]));
		return labels;
	}

	CFakeDataProvider provider;
	CEditorTree* editor = nullptr;
};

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
	CBytes expected = {0x13, 0, 0, 0};
	for (char c : std::string("update-undo-history"))
		expected.push_back(static_cast<std::uint8_t>(c));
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
	block.elementCount = 2;
	block.values = values;
	EXPECT_EQ(written(block).size(), 48u);

	// Three elements of a string parameter that refer to one item: one table entry each.
	CAudioParamData items;
	const double index = items.addString(CString("Bass"));
	const double same[3] = {index, index, index};
	CAudioParamValueBlock strings;
	strings.dataType = kParamDataString;
	strings.elementCount = 3;
	strings.values = same;
	strings.dataSet = &items;
	const CBytes bytes = written(strings);
	std::int32_t fields[4] = {};
	ASSERT_GE(bytes.size(), 32u + sizeof(fields));
	std::memcpy(fields, bytes.data() + 32, sizeof(fields));
	EXPECT_EQ(fields[0], 1);
	EXPECT_EQ(fields[1], 2);
	EXPECT_EQ(fields[2], 3);
	EXPECT_EQ(fields[3], 3);
}

TEST_F(CParamInterfaceBaseTest, ListeningAnswersTheCommonRowThenEveryGroupRowOnce)
{
	CAudioParam* gain = instance->param("gain");
	{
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
		block.group = 1;
		block.elementCount = 0;
		storage.setValues(block);
		ASSERT_EQ(storage.getGroupLength(0), 2);
		ASSERT_EQ(storage.getGroupLength(1), 0);
	}
	CRecordingParamListener listener;
	editor->client->listenParam(CString("plugin.modMain.gain"), &listener);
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
	EXPECT_EQ(mineId, 1);
	EXPECT_EQ(theirsId, 65537);
	editor->poll();
	other.poll();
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
	editor->client->changeParam(id, valueAt(1, 3, a), undo);
	editor->client->changeParam(id, valueAt(1, 3, b), undo);
	EXPECT_EQ(provider.gestures, std::vector<std::string>{"begin plugin.modMain.gain 1 3"});
	editor->client->submitUndoData(undo, CString());
	EXPECT_EQ(provider.gestures, (std::vector<std::string>{"begin plugin.modMain.gain 1 3", "end plugin.modMain.gain 1 3"}));
	editor->poll();
	// The empty label kept the one given at creation.
	EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Gain drag"}));
	EXPECT_EQ(editor->client->getUndoPos(), 1);

	// The common row is its own group: 9999 and the element, both ends.
	provider.gestures.clear();
	const std::int32_t common = editor->client->createUndoData(CString("All groups"), false, -1);
	editor->client->changeParam(id, valueAt(ALL_GROUPS, 0, a), common);
	editor->client->submitUndoData(common, CString("Gain all"));
	EXPECT_EQ(provider.gestures,
		(std::vector<std::string>{"begin plugin.modMain.gain 9999 0", "end plugin.modMain.gain 9999 0"}));
	editor->poll();
	EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Gain drag", "Gain all"}));
}

TEST_F(CParamInterfaceBaseTest, ReplacedAndMismatchedStepsEndNoGesture)
{
	CRecordingParamListener listener;
	const std::int32_t id = editor->client->listenParam(CString("plugin.modMain.gain"), &listener);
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
	ASSERT_EQ(create(77), "");
	EXPECT_EQ(provider.gestures, std::vector<std::string>{"begin plugin.modMain.gain 0 0"});
	editor->client->removeUndoData(77);
	EXPECT_EQ(provider.gestures.size(), 1u);

	// A block of another element size changes nothing and begins nothing.
	const std::int32_t undo = editor->client->createUndoData(CString("Wrong"), false, -1);
	const double pair[2] = {1, 2};
	CAudioParamValueBlock wrong = valueAt(0, 0, value);
	wrong.elementSize = 2;
	wrong.values = pair;
	editor->client->changeParam(id, wrong, undo);
	EXPECT_EQ(provider.gestures.size(), 1u);
	EXPECT_EQ(instance->value("gain"), 40.0);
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
	for (std::int32_t position : {-1, 2, 1})
	{
		editor->client->setUndoHistoryPos(position);
		EXPECT_TRUE(only(takeCommands(0), "update-undo-history").empty()) << position;
	}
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
	ASSERT_EQ(base->openUndoStepCount(), 1);
	editor->close();
	EXPECT_EQ(provider.gestures,
		(std::vector<std::string>{"begin plugin.modMain.gain 0 0", "begin plugin.modMain.gain 1 0",
			"end plugin.modMain.gain 0 0", "end plugin.modMain.gain 1 0"}));
	EXPECT_EQ(base->openUndoStepCount(), 0);
	EXPECT_EQ(base->paramListenerCount(), 0);
}

TEST_F(CParamInterfaceBaseTest, RegistriesAnswerNamesPresetsAndBanks)
{
	CRecordingRegistryListener listener;
	std::int32_t id = 0;
	editor->client->listenRegistry(CString("plugin.param-registry"), &listener, id);
	EXPECT_EQ(listener.listens, 1);
	editor->poll();
	ASSERT_EQ(listener.updates.size(), 2u);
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
	EXPECT_EQ(answers[0].size(), 4u + 13u + 12u);

	CParamInterfaceMessage unknown("set-current-program");
	unknown.writeInt(7);
	unknown.writeInt(0);
	EXPECT_EQ(run(unknown), "No param registry object '7' found.");
	std::int32_t noneId = 0;
	editor->client->listenRegistry(CString("plugin.no-registry"), nullptr, noneId);
	CParamInterfaceMessage none("activate-default-preset");
	none.writeInt(noneId);
	EXPECT_EQ(run(none), "Param registry object '" + std::to_string(noneId) + "' is NULL.");
}

TEST_F(CParamInterfaceBaseTest, ConcurrentRegistryNotificationsAndListensDoNotDeadlock)
{
	std::atomic<bool> done{false};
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
		listen.writeInt(1000 + i);
		ASSERT_EQ(run(listen), "");
		CParamInterfaceMessage unlisten("unlisten-registry");
		unlisten.writeInt(1000 + i);
		ASSERT_EQ(run(unlisten), "");
		++rounds;
		if (i % 512 == 0)
			takeQueued(0);
	}
	renamer.join();
	EXPECT_TRUE(done);
	EXPECT_EQ(rounds, 10000);
	EXPECT_EQ(base->registryListenerCount(), 0);
}

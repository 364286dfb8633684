/*
 * Sends request messages to the server side of the audio interface and checks the answers it
 * queues for each editor. A test passes a message to run, collects the queued bytes with
 * takeQueued and decodes them by their offset behind the command name, or lets an opened editor
 * take them in with poll. The queues are shared by everything a test does, so they have to be
 * emptied before the step that is measured. Two tests go further: one changes values from an audio
 * thread and expects them only at the next poll, the other follows listener counts through the
 * collector's block step.
 */
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioThread.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizEntry.h"
#include "support/AllocationHook.h"
#include "support/ParamInterfacePair.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem_test;

namespace {

class CAudioInterfaceBaseTest : public CParamInterfaceFixture
{
protected:
	// The i32/u32 and f64 fields after a message's name.
	static std::vector<std::int32_t> intsOf(const CBytes& bytes, int count)
	{
		// The values start as zeros, so a message that is too short yields zeros besides the
		// failed expectation.
		std::vector<std::int32_t> values(static_cast<std::size_t>(count));
		// The fields start behind 4 bytes and the name: "update-io-channel-counts" has 24
		// characters, so its first integer is at byte 28.
		const std::size_t start = 4 + commandOf(bytes).size();
		EXPECT_GE(bytes.size(), start + 4u * values.size());
		// EXPECT_GE does not leave the function, so the size is tested again before the copy,
		// which would otherwise read past the end.
		if (bytes.size() >= start + 4u * values.size())
			std::memcpy(values.data(), bytes.data() + start, 4u * values.size());
		return values;
	}
	static double rateOf(const CBytes& bytes)
	{
		double rate = 0.0;
		// The rate follows the message's number: with the 18 characters of "update-sample-rate" it
		// starts at byte 26 and the whole message has 34 bytes. Unlike intsOf, this demands the
		// exact size.
		const std::size_t start = 4 + commandOf(bytes).size() + 4;
		EXPECT_EQ(bytes.size(), start + 8);
		if (bytes.size() == start + 8)
			std::memcpy(&rate, bytes.data() + start, 8);
		return rate;
	}
	CBytes request(const char* command)
	{
		// Whatever opening the editor or a broadcast left in the queue is dropped, so that the
		// single answer expected below belongs to this request.
		takeQueued(0);
		CParamInterfaceMessage message(command);
		message.writeInt(0);
		EXPECT_EQ(run(message), "");
		const std::vector<CBytes> answers = takeQueued(0);
		EXPECT_EQ(answers.size(), 1u) << command;
		// Without an answer the caller gets an empty message, not an index past the end of the
		// vector.
		return answers.empty() ? CBytes() : answers[0];
	}
};

} // namespace

TEST_F(CAudioInterfaceBaseTest, WithoutAProviderTheCountsAndRateHaveTheirDefaults)
{
	openEditor();
	const CBytes counts = request("request-io-channel-counts");
	EXPECT_EQ(commandOf(counts), "update-io-channel-counts");
	// These differ from what a client reports before its first answer, which is 2, 2 and 0.
	EXPECT_EQ(intsOf(counts, 3), (std::vector<std::int32_t>{1, 1, 0}));
	EXPECT_EQ(intsOf(request("request-internal-channel-count"), 1), std::vector<std::int32_t>{1});
	EXPECT_EQ(intsOf(request("request-group-count"), 1), std::vector<std::int32_t>{1});
	// The editor's init asked once already: this answer is the second.
	const CBytes rate = request("request-sample-rate");
	EXPECT_EQ(intsOf(rate, 1), std::vector<std::int32_t>{2});
	EXPECT_DOUBLE_EQ(rateOf(rate), 44100.0);
	// Labels cannot be imported without an engine; the command is accepted all the same.
	CParamInterfaceMessage import("import-channel-labels");
	EXPECT_EQ(run(import), "");
}

TEST_F(CAudioInterfaceBaseTest, SampleRateMessagesAreNumberedAcrossAnswersAndBroadcasts)
{
	CFakeDataProvider provider;
	base->setDataProvider(&provider);
	openEditor();
	std::vector<std::int32_t> numbers;
	for (const CBytes& message : takeQueued(0))
		if (commandOf(message) == "update-sample-rate")
			numbers.push_back(intsOf(message, 1)[0]);
	// This broadcast takes number 2. The request then empties the queue before it asks, so the
	// broadcast is never seen here and the answer carries 3.
	base->updateSampleRate(-1);
	numbers.push_back(intsOf(request("request-sample-rate"), 1)[0]);
	EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 3}));
	base->updateSampleRate(-1);
	const std::vector<CBytes> broadcast = takeQueued(0);
	// An assertion, because the next lines index the first element.
	ASSERT_EQ(broadcast.size(), 1u);
	EXPECT_EQ(intsOf(broadcast[0], 1)[0], 4);
	EXPECT_DOUBLE_EQ(rateOf(broadcast[0]), 48000.0);
}

TEST_F(CAudioInterfaceBaseTest, TheProviderAnswersGesturesAndLabelImports)
{
	CFakeDataProvider provider;
	base->setDataProvider(&provider);
	CEditorTree& editor = openEditor();
	// Until this poll the client would still report its own defaults instead of the provider's
	// counts.
	editor.poll();
	EXPECT_EQ(editor.client->getInputChannelCount(), 6);
	EXPECT_EQ(editor.client->getSidechainChannelCount(), 2);
	EXPECT_EQ(editor.client->getGroupCount(), 3);
	ASSERT_EQ(editor.client->runEvent(CString("import-channel-labels")), nullptr);
	EXPECT_EQ(provider.imports, 1);
}

TEST_F(CAudioInterfaceBaseTest, ASecondListenWithTheSameIdIsIgnored)
{
	// Each call uses the id 5, whatever the slot and the name.
	const auto listen = [this](std::int32_t slot, const char* name) {
		CParamInterfaceMessage message("listen-viz");
		message.writeInt(slot);
		message.writeString(CString(name));
		message.writeInt(5);
		return run(message);
	};
	EXPECT_EQ(listen(-1, "meter"), "");
	// A repeated id is no error, even with another slot and name; only the count of 1 shows that
	// it was dropped.
	EXPECT_EQ(listen(3, "other"), "");
	EXPECT_EQ(base->vizRegistrationCount(), 1);
	CParamInterfaceMessage unlisten("unlisten-viz");
	unlisten.writeInt(5);
	EXPECT_EQ(run(unlisten), "");
	CParamInterfaceMessage again("unlisten-viz");
	again.writeInt(5);
	// Removing an id that is already gone is accepted as well.
	EXPECT_EQ(run(again), "");
	EXPECT_EQ(base->vizRegistrationCount(), 0);
}

// The audio thread automates a listened parameter and changes the channel counts: it builds no
// message, allocates nothing and waits for nothing; the editor's next poll brings the final
// values and the new counts.
ZEM_THREAD_TEST_F(CAudioInterfaceBaseTest, AudioThreadChangesBuildNoMessages)
{
	CFakeDataProvider provider;
	base->setDataProvider(&provider);
	CEditorTree& editor = openEditor();
	CRecordingParamListener listener;
	editor.client->listenParam(CString("plugin.modMain.gain"), &listener);
	editor.poll();
	// Events up to here come from the setup; dropping them leaves just what the audio thread
	// causes.
	listener.events.clear();
	auto* env = dynamic_cast<CAudioEnv*>(instance->root->findObject(CString("plugin.env")));
	ASSERT_NE(env, nullptr);
	env->isProcessing = true;
	CAudioParam* gain = instance->param("gain");
	auto handOver = [this] { instance->handOver(); };
	zem_test::CAllocationCounts counts;
	std::thread audio([&] {
		CAudioThread::mark(true);
		// The warm-up and its hand-over come before the counting scope, so that first-use
		// allocations are not held against the measured blocks.
		for (int i = 0; i < 100; ++i)
			gain->setValue(0, nullptr, nullptr, 1.0);
		handOver();
		zem_test::CAllocationScope scope;
		for (int block = 1; block <= 1000; ++block)
		{
			// The last block writes 1000 * 0.05 = 50, the value the listener has to see.
			gain->setValue(0, nullptr, nullptr, block * 0.05);
			// The channel counts change inside the counting scope, so this call must not allocate
			// or wait either.
			if (block == 500)
			{
				provider.inputs = 3;
				base->updateIoChannelCounts(-1);
			}
			handOver();
		}
		// Taken before the thread ends, so that its shutdown is not counted.
		counts = scope.counts();
		CAudioThread::mark(false);
	});
	audio.join();
	// Without the hook the counters stay meaningless, so they are checked only where it is active.
	if (zem_test::allocationHookActive())
	{
		EXPECT_EQ(counts.heapCalls, 0u);
		EXPECT_EQ(counts.mutexWaits, 0u);
	}
	EXPECT_EQ(baseConnector->queuedCount(0), 0);
	editor.poll();
	// A thousand writes collapse into one event that carries the last value.
	EXPECT_EQ(listener.events, std::vector<std::string>{"values 0 0 1 50"});
	EXPECT_EQ(editor.client->getInputChannelCount(), 3);
	// Nothing more is marked.
	editor.poll();
	EXPECT_EQ(listener.events.size(), 1u);
}

TEST_F(CAudioInterfaceBaseTest, VisualisationListenersAreCountedOncePerRegistration)
{
	auto* viz = dynamic_cast<CAudioVizCollector*>(instance->root->findObject(CString("plugin.viz-collector")));
	ASSERT_NE(viz, nullptr);
	CEditorTree& first = openEditor();
	CEditorTree& second = openEditor();
	// The second editor's opening messages are dropped here, so that its queue later holds only
	// the export slot names.
	takeQueued(1);
	// A stream no module publishes yet: its entry is made, and simply stays quiet.
	first.client->listenViz(-1, CString("meter-in"));
	second.client->listenViz(-1, CString("meter-in"));
	second.client->listenViz(-1, CString("spectrum"));
	// Listener counts are read after a block step, here and after each close below.
	viz->runBlockStep(1.0);
	CAudioVizEntry* entry = viz->acquireVizEntry(CString("meter-in"));
	EXPECT_EQ(entry->listenerCount, 2);
	EXPECT_EQ(viz->acquireVizEntry(CString("spectrum"))->listenerCount, 1);
	takeQueued(0);
	first.client->requestVizData(30.0);
	EXPECT_EQ(takeCommands(0), std::vector<std::string>{"viz-data"});
	// Changed export slot names go to every client.
	CUpdateInfo changed;
	viz->notify(&changed);
	EXPECT_EQ(takeCommands(0), std::vector<std::string>{"export-slot-names"});
	EXPECT_EQ(takeCommands(1), std::vector<std::string>{"export-slot-names"});
	// Closing ends both registrations of this editor: "meter-in" falls from 2 to 1 and "spectrum"
	// from 1 to 0.
	second.close();
	viz->runBlockStep(2.0);
	EXPECT_EQ(entry->listenerCount, 1);
	EXPECT_EQ(viz->acquireVizEntry(CString("spectrum"))->listenerCount, 0);
	first.close();
	viz->runBlockStep(3.0);
	EXPECT_EQ(entry->listenerCount, 0);
	EXPECT_EQ(base->vizRegistrationCount(), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID

/*
 * Checks what the client side of the audio interface keeps from the messages it receives. A test
 * either polls an opened editor, so that requests and answers travel through the whole pair, or
 * hands one crafted message straight to the client with dispatch and looks at the first line of
 * the error. The client starts with defaults and replaces them as answers arrive, while stale or
 * incomplete messages must leave its state alone. Visualisation messages are passed on to an
 * attached processor, which here records their order.
 */
#include "Audio/CAudioInterfaceVizProcessor.h"
#include "support/ParamInterfacePair.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem_test;

namespace {

// Turns each call into a line of text, so that one comparison checks both which calls came and in
// what order.
class CRecordingVizProcessor : public CAudioInterfaceVizProcessor
{
public:
	void onStartViz() override { calls.push_back("start"); }
	void onStopViz() override { calls.push_back("stop"); }
	void onClearClient() override { calls.push_back("clear"); }
	CErrorChain* onVizData(CInputStream& stream) override { return record("data", stream); }
	CErrorChain* onExportSlotNames(CInputStream& stream) override { return record("names", stream); }

	std::vector<std::string> calls;

private:
	CErrorChain* record(const char* what, CInputStream& stream)
	{
		std::int32_t first = 0;
		// A failed read returns before anything is recorded, so a message without its first
		// integer leaves no entry.
		if (CErrorChain* error = stream.read(&first, 4))
			return error;
		calls.push_back(std::string(what) + " " + std::to_string(first));
		return nullptr;
	}
};

class CAudioInterfaceClientTest : public CParamInterfaceFixture
{
protected:
	static std::string dispatch(CAudioInterfaceClient* client, CParamInterfaceMessage& message)
	{
		const CBytes bytes = bytesOf(message);
		// The client's message mutex is held for the whole dispatch, and the local bytes outlive
		// the call that reads them.
		std::lock_guard guard(client->getMessageMutex());
		return takeFirstLine(client->dispatchMessage(bytes.data(), static_cast<std::int32_t>(bytes.size())));
	}
	static std::string sampleRate(CAudioInterfaceClient* client, std::int32_t number, double rate)
	{
		CParamInterfaceMessage message("update-sample-rate");
		message.writeInt(number);
		message.writeDouble(rate);
		return dispatch(client, message);
	}
};

} // namespace

TEST_F(CAudioInterfaceClientTest, CountsAndRateHaveDefaultsUntilTheAnswersArrive)
{
	CFakeDataProvider provider;
	base->setDataProvider(&provider);
	CEditorTree& editor = openEditor();
	CAudioInterfaceClient* client = editor.client;
	// The provider would say 4 channels and 48000, but until the poll the getters return the
	// client's own defaults.
	EXPECT_EQ(client->getInternalChannelCount(), 2);
	EXPECT_EQ(client->getGroupCount(), 2);
	EXPECT_EQ(client->getInputChannelCount(), 2);
	EXPECT_EQ(client->getOutputChannelCount(), 2);
	EXPECT_EQ(client->getSidechainChannelCount(), 0);
	EXPECT_DOUBLE_EQ(client->getSampleRate(), 44100.0);
	editor.poll();
	EXPECT_EQ(client->getInternalChannelCount(), 4);
	// The provider's output count equals the default, so this line alone does not show that the
	// answer arrived.
	EXPECT_EQ(client->getOutputChannelCount(), 2);
	EXPECT_DOUBLE_EQ(client->getSampleRate(), 48000.0);
	EXPECT_EQ(client->getSampleRateNumber(), 1);
}

TEST_F(CAudioInterfaceClientTest, AnOlderSampleRateIsIgnoredAndAnEqualOneAccepted)
{
	CEditorTree& editor = openEditor();
	CAudioInterfaceClient* client = editor.client;
	// The numbers run 5, 4, 5: the 4 is dropped without an error, while the second 5 is not older
	// and replaces the rate.
	EXPECT_EQ(sampleRate(client, 5, 96000.0), "");
	EXPECT_EQ(sampleRate(client, 4, 22050.0), "");
	EXPECT_DOUBLE_EQ(client->getSampleRate(), 96000.0);
	EXPECT_EQ(client->getSampleRateNumber(), 5);
	EXPECT_EQ(sampleRate(client, 5, 88200.0), "");
	EXPECT_DOUBLE_EQ(client->getSampleRate(), 88200.0);
	// Cut before the rate: nothing is stored.
	CParamInterfaceMessage cut("update-sample-rate");
	// 9 is newer than 5 and would be accepted, so a number that stays at 5 shows that nothing is
	// stored before the whole message is read.
	cut.writeInt(9);
	EXPECT_EQ(dispatch(client, cut).rfind("Premature end", 0), 0u);
	EXPECT_EQ(client->getSampleRateNumber(), 5);
}

TEST_F(CAudioInterfaceClientTest, ChannelCountsCutShortChangeNothing)
{
	CEditorTree& editor = openEditor();
	CParamInterfaceMessage counts("update-io-channel-counts");
	// Two of three counts are present. Both can be read, yet neither may be kept without the
	// third.
	counts.writeInt(8);
	counts.writeInt(8);
	EXPECT_EQ(dispatch(editor.client, counts).rfind("Premature end", 0), 0u);
	EXPECT_EQ(editor.client->getInputChannelCount(), 2);
	EXPECT_EQ(editor.client->getOutputChannelCount(), 2);
	EXPECT_EQ(editor.client->getSidechainChannelCount(), 0);
}

TEST_F(CAudioInterfaceClientTest, VisualisationMessagesGoToTheAttachedProcessor)
{
	CEditorTree& editor = openEditor();
	CAudioInterfaceClient* client = editor.client;
	// No processor is attached yet, so the message is accepted and goes nowhere.
	CParamInterfaceMessage early("start-viz");
	EXPECT_EQ(dispatch(client, early), "");
	CRecordingVizProcessor processor;
	client->setVizProcessor(&processor);
	base->startViz(-1);
	base->clearClient();
	base->stopViz(-1);
	client->requestExportSlotNames();
	client->requestVizData(30.0);
	editor.poll();
	// Only the first four calls are compared; whether data follows the last request is left open.
	ASSERT_GE(processor.calls.size(), 4u);
	EXPECT_EQ(std::vector<std::string>(processor.calls.begin(), processor.calls.begin() + 4),
		(std::vector<std::string>{"start", "clear", "stop", "names 0"}));
	// The processor is a local of this test and the editor outlives it, so the client has to let
	// go of the pointer first.
	client->setVizProcessor(nullptr);
}

TEST_F(CAudioInterfaceClientTest, GroupsAreNamedByTheGroupNamesParameter)
{
	CEditorTree& plain = openEditor();
	// Without a names parameter a group is called by its index plus one: 0 gives "1" and 2 gives
	// "3".
	EXPECT_EQ(text(plain.client->getGroupName(0)), "1");
	EXPECT_EQ(text(plain.client->getGroupName(2)), "3");
	instance->param("io-params.group-names")
		->setString(0, 0, CString("Drums"), nullptr, nullptr, CAudioParamApplyContext{});
	CEditorTree& named = openEditor("group-names-param=\"plugin.modMain.io-params.group-names\"");
	named.poll();
	EXPECT_EQ(text(named.client->getGroupName(0)), "Drums");
	instance->param("io-params.group-names")
		->setString(0, 0, CString("Bass"), nullptr, nullptr, CAudioParamApplyContext{});
	named.poll();
	EXPECT_EQ(text(named.client->getGroupName(0)), "Bass");
	// A parameter that loses its description falls back to numbers.
	CParamInterfaceMessage info("update-param-info");
	// The client's id sits above the low 16 bits, which hold 1: for id 2 this gives 131073.
	info.writeInt(named.client->getClientId() << 16 | 1);
	info.writeInt(0);
	info.writeInt(0);
	EXPECT_EQ(dispatch(named.client, info), "");
	// The number returns although "Bass" was the last name received.
	EXPECT_EQ(text(named.client->getGroupName(0)), "1");
}

} // namespace
} // namespace ZEM_UNITY_ID

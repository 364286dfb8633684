/*
 * Tests the link between a plugin instance's base connector and the connectors of its editors.
 * Messages to editors wait in one queue per client id until that editor polls, which dispatches
 * them in order; requests travel the other way straight into the base connector, which needs a
 * bound base to serve them. The fixture supplies the instance and opens the editors. Opening one
 * already queues answers for it, so tests that watch for particular messages drain the queue
 * first. The remaining tests cover lifetime, path lookup at load time and the poll timer.
 */
#include "Core/CTimerQueued.h"
#include "support/LogCapture.h"
#include "support/ParamCollectorFixture.h"
#include "support/ParamInterfacePair.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem_test;

namespace {

class CParamInterfaceConnectorTest : public CParamInterfaceFixture
{
protected:
	// A message with a payload of n bytes after the command name.
	static CBytes messageOf(const char* command, int payload)
	{
		// The command name goes in first and the payload bytes follow, counting 0, 1, 2 and
		// wrapping after 255.
		CParamInterfaceMessage message(command);
		for (int i = 0; i < payload; ++i)
		{
			const std::uint8_t byte = static_cast<std::uint8_t>(i);
			CErrorChain::release(message.stream().write(&byte, 1));
		}
		return bytesOf(message);
	}
	void send(std::int32_t clientId, const CBytes& bytes) const
	{
		// Builds a fresh buffer for each send, because the connector may hand the buffer it is
		// given to a client; the caller's bytes stay usable.
		CBuffer<std::uint8_t> buffer = bufferOf(bytes);
		baseConnector->sendClientData(clientId, buffer);
	}
};

} // namespace

TEST_F(CParamInterfaceConnectorTest, ClientIdsCountUpAndAreNeverReused)
{
	CEditorTree& first = openEditor();
	EXPECT_EQ(first.connector->getClientId(), 0);
	EXPECT_EQ(first.client->getClientId(), 0);
	first.close();
	CEditorTree& second = openEditor();
	EXPECT_EQ(second.client->getClientId(), 1);
	// Registration requests (undo history, counts, rate) were answered to 1 only.
	EXPECT_EQ(baseConnector->queuedCount(0), 0);
	EXPECT_GT(baseConnector->queuedCount(1), 0);
	// Id 0 belongs to the closed editor. A message for it is dropped instead of waiting for a
	// client that cannot return.
	send(0, messageOf("update-group-count", 4));
	EXPECT_EQ(baseConnector->queuedCount(0), 0);
	second.close();
	EXPECT_EQ(openEditor().client->getClientId(), 2);
	// Three editors have been opened, but the first two are closed and no longer count.
	EXPECT_EQ(baseConnector->getClientCount(), 1);
}

TEST_F(CParamInterfaceConnectorTest, BroadcastQueuesOneMessagePerClientAndHandsTheBufferToTheLast)
{
	send(-1, messageOf("start-viz", 0)); // nobody listens: dropped
	// Empties what opening each editor queued, so that the broadcast is the only message left to
	// find.
	for (int i = 0; i < 3; ++i)
		takeQueued(openEditor().client->getClientId());
	const CBytes bytes = messageOf("clear-client", 100);
	CBuffer<std::uint8_t> buffer = bufferOf(bytes);
	// The address is noted before sending, since the send gives the storage away.
	const std::uint8_t* original = buffer.data();
	baseConnector->sendClientData(-1, buffer);
	for (std::int32_t id = 0; id < 3; ++id)
	{
		CBuffer<std::uint8_t> message;
		ASSERT_TRUE(baseConnector->takeClientData(id, message));
		EXPECT_EQ(CBytes(message.data(), message.data() + message.size()), bytes);
		// Two copies; the last client gets the buffer itself.
		EXPECT_EQ(message.data() == original, id == 2) << id;
		// A second take must fail, which shows that each client got exactly one message.
		EXPECT_FALSE(baseConnector->takeClientData(id, message));
	}
}

TEST_F(CParamInterfaceConnectorTest, QueuedMessagesAreDispatchedInOrderByOneTick)
{
	CEditorTree& editor = openEditor();
	CRecordingParamListener listener;
	const std::int32_t id = editor.client->listenParam(CString("plugin.unknown"), &listener);
	// This poll deals with the messages from opening and registering, and the clear after it
	// leaves the listener with nothing but the three updates sent below.
	editor.poll();
	listener.events.clear();
	for (double value : {3.0, 5.0, 7.0})
	{
		CParamInterfaceMessage message("update-param");
		// The listener's id comes before the value block; it tells the client which listener the
		// values are for.
		message.writeInt(id);
		ASSERT_EQ(writeParamValues(realBlock(1, 0, {value}), message.stream()), nullptr);
		send(0, bytesOf(message));
	}
	editor.poll();
	EXPECT_EQ(listener.events, (std::vector<std::string>{"values 1 0 1 3", "values 1 0 1 5", "values 1 0 1 7"}));
	EXPECT_EQ(baseConnector->queuedCount(0), 0);
}

TEST_F(CParamInterfaceConnectorTest, AnUnknownCommandIsLoggedAndDropsTheRestOfItsBatch)
{
	CEditorTree& editor = openEditor();
	// Drains the opening messages first, so that the batch below holds just the three messages
	// sent here.
	editor.poll();
	const auto groupCount = [](std::int32_t count) {
		CParamInterfaceMessage message("update-group-count");
		message.writeInt(count);
		return bytesOf(message);
	};
	send(0, groupCount(5));
	send(0, messageOf("no-such-command", 0));
	send(0, groupCount(9));
	CLogCapture log;
	editor.poll();
	// The 5 ahead of the unknown command was applied, and the 9 behind it was not, although both
	// are well-formed.
	EXPECT_EQ(editor.client->getGroupCount(), 5);
	ASSERT_FALSE(log.lines.empty());
	EXPECT_NE(log.lines[0].find("Unknown event 'no-such-command'."), std::string::npos) << log.lines[0];
	// The next batch is handled again.
	send(0, groupCount(9));
	editor.poll();
	EXPECT_EQ(editor.client->getGroupCount(), 9);
}

TEST_F(CParamInterfaceConnectorTest, ARequestBeforeTheBaseIsBoundFails)
{
	CEditorTree& editor = openEditor();
	// Unbinds the base while the connector itself lives on, so the request arrives but has nothing
	// to answer it.
	baseConnector->setBase(nullptr);
	CParamInterfaceMessage request("request-group-count");
	request.writeInt(0);
	const CBytes bytes = bytesOf(request);
	EXPECT_EQ(takeFirstLine(baseConnector->processClientData(bytes.data(), static_cast<std::int32_t>(bytes.size()))),
		"No base object defined.");
	// The editor's side reports the same failure only as false; the error text is seen when
	// calling the base connector directly.
	EXPECT_FALSE(editor.connector->sendBaseData(bufferOf(bytes)));
	baseConnector->setBase(base);
	EXPECT_TRUE(editor.connector->sendBaseData(bufferOf(bytes)));
}

TEST_F(CParamInterfaceConnectorTest, TheInstanceGoingFirstLeavesTheEditorSafe)
{
	CEditorTree& editor = openEditor();
	// Destroys the instance while the editor is still open. Sending, requesting and polling must
	// then all cope without it, and the editor's connector must have dropped its pointer.
	instance.reset();
	CParamInterfaceMessage request("request-group-count");
	request.writeInt(0);
	EXPECT_FALSE(editor.connector->sendBaseData(bufferOf(bytesOf(request))));
	editor.client->requestGroupCount();
	editor.poll();
	EXPECT_EQ(editor.connector->getBaseConnector(), nullptr);
}

TEST_F(CParamInterfaceConnectorTest, WithoutTheRootSlotThePathIsResolvedFromTheEditorsOwnScope)
{
	// The counter gives each run in one process its own document name, so a repeated test does not
	// register the same name twice.
	static int made = 0;
	const std::string name = "ConnectorOwnScope" + std::to_string(++made) + ".xml";
	registerXml(name,
		"<core:object><core:object name=\"plugin\"><other:param-interface-base-connector-uni name=\"interface-base-connector\"/>"
		"</core:object><other:param-interface-client-connector-uni name=\"client-connector\" "
		"base-connector=\"plugin.interface-base-connector\"/></core:object>");
	CObject* root = zemNew<CStdEventBridge>();
	// The root gets its registry before the document is loaded. BaseConnectorRootPtr is
	// deliberately left unset, which makes the path start from this tree.
	root->initRoot(zemNew<CEventRegistry>());
	EXPECT_EQ(takeFirstLine(root->loadXMLData(CString(name.c_str()), true)), "");
	auto* connector = dynamic_cast<CParamInterfaceClientConnectorUni*>(root->findObject(CString("client-connector")));
	ASSERT_NE(connector, nullptr);
	EXPECT_EQ(connector->getBaseConnector(), root->findObject(CString("plugin.interface-base-connector")));
	root->release();
}

TEST_F(CParamInterfaceConnectorTest, AMissingBaseConnectorFailsTheEditorsInit)
{
	static int made = 0;
	const std::string name = "ConnectorMissing" + std::to_string(++made) + ".xml";
	registerXml(name,
		"<core:object><other:param-interface-client-connector-uni name=\"client-connector\" "
		"base-connector=\"plugin.nothing\"/></core:object>");
	CObject* root = zemNew<CStdEventBridge>();
	root->initRoot(zemNew<CEventRegistry>());
	// Must be set before loading, because the lookup happens during the load. The path is then
	// searched from the instance's root, which has no such object.
	EXPECT_EQ(root->setAttrPtr(CString("BaseConnectorRootPtr"), &instanceRoot, false), nullptr);
	const std::string error = takeFirstLine(root->loadXMLData(CString(name.c_str()), true));
	// Searches within the line instead of comparing all of it, as the error may carry more text
	// around this part.
	EXPECT_NE(error.find("Unable to find object 'plugin.nothing'"), std::string::npos) << error;
	root->release();
}

TEST_F(CParamInterfaceConnectorTest, ChangingTheRateRetunesTheOneTimer)
{
	// Built directly rather than through openEditor, to pass the connector a timer tag and a rate.
	auto editor = std::make_unique<CEditorTree>(&instanceRoot, "", "timer-tag=\"core:timer\" fps=\"40\"");
	ASSERT_EQ(editor->error, "");
	auto* timer = dynamic_cast<CTimerQueued*>(editor->connector->getTimer());
	ASSERT_NE(timer, nullptr);
	EXPECT_DOUBLE_EQ(timer->getPeriod(), CTimerQueued::periodForFps(40.0));
	ASSERT_EQ(editor->connector->setAttrDouble(CString("fps"), 10.0, true), nullptr);
	// The same pointer and a single child show that the timer was adjusted in place, not replaced
	// or joined by a second one.
	EXPECT_EQ(editor->connector->getTimer(), timer);
	EXPECT_EQ(editor->connector->getChildCount(), 1);
	EXPECT_DOUBLE_EQ(timer->getPeriod(), CTimerQueued::periodForFps(10.0));
	// The timer's event runs the poll.
	ASSERT_EQ(editor->connector->runEvent(CString("timer")), nullptr);
	// Opening left answers in the queue, so an empty queue here means the event really polled.
	EXPECT_EQ(baseConnector->queuedCount(editor->client->getClientId()), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID

/*
 * Exercises a parameter interface client against the base it is paired with, from id allocation to
 * the teardown of its registrations. Tests open editors through the fixture and act on the client
 * directly. Answers reach it either through the pair, when the editor is polled, or as hand-built
 * messages passed to dispatch(). The base's listener counts then show what the client's calls left
 * registered there.
 */
#include "support/ParamInterfacePair.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem_test;

namespace {

// dispatch() returns the first line of the client's error text, so an empty string means that the
// message was accepted or quietly dropped.
class CParamInterfaceClientTest : public CParamInterfaceFixture
{
protected:
	// Runs a message on the client as its connector's dispatch does.
	static std::string dispatch(CParamInterfaceClient* client, CParamInterfaceMessage& message)
	{
		const CBytes bytes = bytesOf(message);
		// The client's message mutex must be held around dispatchMessage, and it stays locked
		// until the result has been turned into a string.
		std::lock_guard guard(client->getMessageMutex());
		return takeFirstLine(client->dispatchMessage(bytes.data(), static_cast<std::int32_t>(bytes.size())));
	}
};

// Sends its own request from onRegistryListen, which needs its id already.
class CSelfRequestingListener : public CRecordingRegistryListener
{
public:
	void onRegistryListen() override
	{
		// The id is copied before the request goes out, so the test can later tell whether it was
		// already set at the time of the callback.
		seenId = *id;
		client->requestBank(*id, 7, true);
	}
	CParamInterfaceClient* client = nullptr;
	// Points at the same variable that the test hands to listenRegistry as its output, so reading
	// it here shows what the client has stored so far.
	const std::int32_t* id = nullptr;
	std::int32_t seenId = 0;
};

} // namespace

TEST_F(CParamInterfaceClientTest, EachKindOfIdCountsOnItsOwnInItsClientsRange)
{
	CEditorTree& first = openEditor();
	CEditorTree& second = openEditor();
	CRecordingParamListener listener;
	for (CEditorTree* editor : {&first, &second})
	{
		// The client id fills the bits above the low 16, which leaves the low 16 for a counter.
		// Client 0 hands out 1, 2 and so on, while client 1 would start at 65537.
		const std::int32_t range = editor->client->getClientId() << 16;
		std::int32_t registryId = 0;
		EXPECT_EQ(editor->client->listenParam(CString("plugin.modMain.gain"), &listener), range + 1);
		EXPECT_EQ(editor->client->createUndoData(CString("Step"), false, -1), range + 1);
		editor->client->listenRegistry(CString("plugin.param-registry"), nullptr, registryId);
		EXPECT_EQ(registryId, range + 1);
		EXPECT_EQ(editor->client->listenViz(-1, CString("meter")), range + 1);
		// The second parameter id is range + 2 although undo, registry and viz ids were handed out
		// in between, so those kinds do not advance the parameter counter.
		EXPECT_EQ(editor->client->listenParam(CString("plugin.modMain.ratio"), &listener), range + 2);
	}
}

TEST_F(CParamInterfaceClientTest, UndoIdsWrapWithinTheClientsRangeAndSkipThoseInUse)
{
	CEditorTree& editor = openEditor();
	const std::int32_t kept = editor.client->createUndoData(CString("Kept"), false, -1);
	EXPECT_EQ(kept, 1);
	std::int32_t last = 0;
	// Hands out ids 2 to 65535 and releases them at once, so that id 1 is the one still open when
	// the 16-bit counter reaches its end.
	for (std::int32_t i = 2; i <= 65535; ++i)
	{
		last = editor.client->createUndoData(CString("Step"), false, -1);
		editor.client->removeUndoData(last);
	}
	EXPECT_EQ(last, 65535);
	// Id 1 is still open: the 65536th id skips it.
	EXPECT_EQ(editor.client->createUndoData(CString("Next"), false, -1), 2);
	editor.client->removeUndoData(kept);
	// Id 2 stays open from the check above and the counter continues at 3. After 65535 it wraps to
	// 1, which is free again; 0 is not handed out.
	for (std::int32_t i = 3; i <= 65535; ++i)
		editor.client->removeUndoData(editor.client->createUndoData(CString("Step"), false, -1));
	EXPECT_EQ(editor.client->createUndoData(CString("Again"), false, -1), 1);
}

TEST_F(CParamInterfaceClientTest, AnswersForUnknownIdsAreDroppedWithoutReadingTheRest)
{
	CEditorTree& editor = openEditor();
	editor.poll();
	CParamInterfaceMessage update("update-param");
	// The message ends after the id. Had the client gone on to read a value, it would have
	// returned a read error instead of an empty string.
	update.writeInt(4242);
	EXPECT_EQ(dispatch(editor.client, update), "");
	CParamInterfaceMessage info("update-param-info");
	info.writeInt(4242);
	EXPECT_EQ(dispatch(editor.client, info), "");
	// The three leading fields are read; the record is not.
	CParamInterfaceMessage data("registry-data");
	data.writeInt(4242);
	data.writeInt(1);
	data.writeInt(1);
	EXPECT_EQ(dispatch(editor.client, data), "");
	CParamInterfaceMessage cut("registry-data");
	cut.writeInt(4242);
	cut.writeInt(1);
	// A search with rfind from position 0 can match only at the start, so this is a prefix test.
	// The third leading field is missing here, and that is an error even for an unknown id.
	EXPECT_EQ(dispatch(editor.client, cut).rfind("Premature end of memory resource while reading", 0), 0u);
}

TEST_F(CParamInterfaceClientTest, HistoryAnswersAreStoredAndAnnounced)
{
	CEditorTree& editor = openEditor();
	editor.poll();
	ASSERT_EQ(editor.client->getUndoLabels().count(), 1);
	EXPECT_EQ(text(*editor.client->getUndoLabels()[0]), "Undo history start");
	CParamInterfaceMessage history("update-undo-history");
	// The first number is the current position and the second is the count of labels that should
	// follow.
	history.writeInt(1);
	history.writeInt(3);
	history.writeString(CString("Undo history start"));
	history.writeString(CString("One"));
	// The third label is missing: what was read stays, the error returns.
	EXPECT_EQ(dispatch(editor.client, history).rfind("Premature end", 0), 0u);
	EXPECT_EQ(editor.client->getUndoLabels().count(), 2);
	EXPECT_EQ(editor.client->getUndoPos(), 1);
}

TEST_F(CParamInterfaceClientTest, ARegistryListenerKnowsItsIdWhenItIsToldToListen)
{
	CEditorTree& editor = openEditor();
	CSelfRequestingListener listener;
	std::int32_t id = 0;
	listener.client = editor.client;
	listener.id = &id;
	// The id is an output reference that listener.id also points to. The client must fill it
	// before it calls onRegistryListen, or the request made in there would carry 0.
	editor.client->listenRegistry(CString("plugin.param-registry"), &listener, id);
	EXPECT_EQ(listener.seenId, id);
	editor.poll();
	EXPECT_EQ(listener.banks, std::vector<std::string>{"7 Factory ROM 3"});
	EXPECT_EQ(listener.updates.size(), 2u);
}

TEST_F(CParamInterfaceClientTest, PresetsAreActivatedAndRefusalsReported)
{
	CEditorTree& editor = openEditor();
	std::int32_t id = 0;
	editor.client->listenRegistry(CString("plugin.param-registry"), nullptr, id);
	CWriteSeqBuffer record;
	instance->setValue("gain", 77);
	ASSERT_EQ(instance->master->acquirePreset(false, -1, -1, record), nullptr);
	CBuffer<std::uint8_t> bytes;
	record.takeData(bytes);
	CMemoryReader reader(bytes.data(), bytes.size());
	CAudioPreset preset;
	ASSERT_EQ(preset.load(reader), nullptr);
	// Gain is moved away after the preset was captured at 77, so reading 77 again below proves
	// that activation restored it.
	instance->setValue("gain", 5);
	EXPECT_TRUE(editor.client->activatePreset(id, preset, -1));
	EXPECT_EQ(instance->value("gain"), 77.0);
	// No registry was opened under this id, so the refusal has to come back as false.
	EXPECT_FALSE(editor.client->activatePreset(id + 100, preset, -1));
}

TEST_F(CParamInterfaceClientTest, ClosingTheEditorStopsItsListenersOnTheBase)
{
	CEditorTree& editor = openEditor();
	CRecordingParamListener listener;
	std::int32_t id = 0;
	editor.client->listenParam(CString("plugin.modMain.gain"), &listener);
	editor.client->listenParam(CString("plugin.modMain.ratio"), &listener);
	editor.client->listenRegistry(CString("plugin.param-registry"), nullptr, id);
	editor.client->listenViz(-1, CString("meter"));
	// Both registrations use the same listener object, yet they count as two because they are kept
	// by id.
	EXPECT_EQ(base->paramListenerCount(), 2);
	EXPECT_EQ(base->registryListenerCount(), 1);
	EXPECT_EQ(base->vizRegistrationCount(), 1);
	// An unknown id sends nothing: the base keeps its listeners.
	editor.client->unlistenParam(999);
	editor.client->unlistenViz(999);
	EXPECT_EQ(base->paramListenerCount(), 2);
	EXPECT_EQ(base->vizRegistrationCount(), 1);
	editor.close();
	EXPECT_EQ(base->paramListenerCount(), 0);
	EXPECT_EQ(base->registryListenerCount(), 0);
	EXPECT_EQ(base->vizRegistrationCount(), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID

/*
 * Drives the visualisation hub with a hand-moved clock, hand-built message bodies and a connector
 * that records what the hub sends. Time enters through ticks of the hub's timer, which produce
 * data requests and count silence, and through the current time at the head of each data message,
 * which decides whether a packet is delivered or held. Listeners record packets and timeouts, so
 * most tests register one, feed or tick, and compare what arrived. Registration must come before
 * feeding, since data for an unregistered stream is dropped.
 */
#include "UI/CVizExchange.h"

#include "Core/CLogWriter.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/TestTags.h"
#include "support/VizExchangeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CRecordingVizListener;
using zem_test::CVizBodyWriter;
using zem_test::CVizExchangeTree;

namespace {

using CAttrs = zem_test::CHubAttrs;

// Looks at direct children only, so a second timer added to the hub itself would show up as 2.
int timerChildren(CObject* hub)
{
	int count = 0;
	for (int i = 0; i < hub->getChildCount(); ++i)
		count += hub->getChild(i)->getShortName().equals("timer") ? 1 : 0;
	return count;
}

// Counts the hub's "export-slot-names-changed" events.
class CNamesListener : public CObject
{
public:
	static CObject* create() { return zemNew<CNamesListener>(); }
	static void registerHandlers(CClassDescriptor& descriptor)
	{
		// The base handlers are registered first so that this class keeps them and merely adds its
		// own event.
		CObject::registerHandlers(descriptor);
		descriptor.bindEvent("on-names", [](CObject* object) -> CErrorChain* {
			++static_cast<CNamesListener*>(object)->count;
			return nullptr;
		});
	}
	int count = 0;
};

} // namespace

TEST(CVizExchange, RatesAndTimeoutsFollowTheAttributes)
{
	struct Case
	{
		CAttrs attrs;
		double fps;
		int timeoutTicks;
	};
	// Without a usable timeout the hub allows half a second: 30 fps gives 15 ticks, and 0.005
	// seconds ends at the same 15. A rate of 0 becomes 1 fps, where half a second is half a tick
	// and is expected as 1. A timeout of 1.0 at 40 fps is taken as given and makes 40 ticks.
	const Case cases[] = {
		{{}, 1.0, 1},
		{{{"fps", "0"}}, 1.0, 1},
		{{{"fps", "30"}}, 30.0, 15},
		{{{"fps", "30"}, {"inactive-timeout", "0.005"}}, 30.0, 15},
		{{{"fps", "40"}, {"inactive-timeout", "1.0"}}, 40.0, 40},
	};
	for (const Case& c : cases)
	{
		CVizExchangeTree tree(c.attrs);
		ASSERT_NE(tree.hub, nullptr) << tree.lastError;
		EXPECT_EQ(tree.hub->getFps(), c.fps);
		EXPECT_EQ(tree.hub->getRequestRate(), c.fps);
		if (!c.attrs.empty())
		{
			EXPECT_EQ(tree.hub->getTimeoutTicks(), c.timeoutTicks);
		}
	}
	// A new rate retunes the one timer.
	CVizExchangeTree tree(CAttrs{{"fps", "30"}});
	ASSERT_EQ(timerChildren(tree.hub), 1);
	EXPECT_EQ(zem_test::takeFirstLine(tree.hub->setAttr(CString("fps"), CString("60"), true)), "");
	EXPECT_EQ(timerChildren(tree.hub), 1);
	EXPECT_EQ(tree.hub->findObject(CString(".timer"))->getAttrDouble("fps"), 60.0);
	// The timeout is held in ticks, so it must be worked out again with the new rate: half a
	// second at 60 fps is 30.
	EXPECT_EQ(tree.hub->getTimeoutTicks(), 30);
}

TEST(CVizExchange, TheTimerRequestsOncePerTickForTheWholeEditor)
{
	CVizExchangeTree tree(CAttrs{{"fps", "40"}});
	CRecordingVizListener a;
	CRecordingVizListener b;
	tree.hub->addListener(&a, CString("s1"), -1, -1, -1);
	tree.hub->addListener(&b, CString("s2"), -1, -1, -1);
	// Two listeners have joined by now, yet the slot names are asked for once.
	EXPECT_EQ(tree.connector->of("request-export-slot-names").size(), 1u);
	for (int i = 0; i < 4; ++i)
	{
		// One period at 40 fps is 25 ms, here in nanoseconds. The second pump finds the clock
		// unmoved and must not send another request, so eight pumps give four requests.
		tree.clock.now += 25'000'000;
		tree.loop.pump(0);
		tree.loop.pump(0);
	}
	EXPECT_EQ(tree.requestedRates(), (std::vector<double>{40, 40, 40, 40}));
}

TEST(CVizExchange, TheRequestRateFollowsTheTicks)
{
	struct Case
	{
		const char* fps;
		double dt;
		std::vector<double> rates;
	};
	// The requested rate starts at the fps attribute and drifts towards the rate at which ticks
	// really come. Ticks of 1/30 second pull 40 down slowly, reaching 38 at the sixth request. In
	// the last case the rate falls by 2 or 3 per tick instead of jumping to the limit.
	const Case cases[] = {
		{"40", 1.0 / 40, {40, 40, 40, 40, 40}},
		{"40", 1.0 / 30, {40, 40, 40, 39, 39, 38}},
		// The measured rate is clamped to 144.
		{"200", 1.0 / 200, {197, 194, 192, 189, 187}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.fps);
		CVizExchangeTree tree(CAttrs{{"fps", c.fps}});
		for (std::size_t i = 0; i < c.rates.size(); ++i)
			tree.tick(c.dt);
		EXPECT_EQ(tree.requestedRates(), c.rates);
	}
}

TEST(CVizExchange, AQuietStreamTimesOutOnceUntilDataComesAgain)
{
	CVizExchangeTree tree(CAttrs{{"fps", "30"}, {"inactive-timeout", "0.1"}});
	ASSERT_EQ(tree.hub->getTimeoutTicks(), 3);
	CRecordingVizListener fed;
	CRecordingVizListener never;
	tree.hub->addListener(&fed, CString("s"), -1, -1, -1);
	tree.hub->addListener(&never, CString("t"), -1, -1, -1);
	EXPECT_EQ(tree.feed(CVizBodyWriter(1.0).record("s", {0.5}).end()), "");
	ASSERT_EQ(fed.received.size(), 1u);
	std::vector<int> timeouts;
	for (int tick = 1; tick <= 6; ++tick)
	{
		tree.tick(1.0 / 30);
		timeouts.push_back(fed.timeouts);
	}
	// At 30 fps a timeout of 0.1 seconds is 3 ticks. Three silent ticks are still allowed, the
	// fourth reports the timeout, and the fifth and sixth must not repeat it.
	EXPECT_EQ(timeouts, (std::vector<int>{0, 0, 0, 1, 1, 1}));
	// A registration that has received no data has nothing to lose, so silence is not reported to
	// it.
	EXPECT_EQ(never.timeouts, 0);

	// New data arms the timeout again, so four more silent ticks bring the second report.
	EXPECT_EQ(tree.feed(CVizBodyWriter(2.0).record("s", {1.5}).end()), "");
	for (int tick = 1; tick <= 4; ++tick)
		tree.tick(1.0 / 30);
	EXPECT_EQ(fed.timeouts, 2);

	// Stopped, the hub tracks no inactivity; "clear-client" tells every registration.
	EXPECT_EQ(tree.feed(CVizBodyWriter(3.0).record("s", {2.5}).end()), "");
	tree.hub->onStopViz();
	for (int tick = 1; tick <= 5; ++tick)
		tree.tick(1.0 / 30);
	EXPECT_EQ(fed.timeouts, 2);
	EXPECT_EQ(tree.feed(CVizBodyWriter(3.0).record("s", {3.5}).end()), "");
	// The packet at 3.5 lies after the message time of 3.0, so it is waiting when the client is
	// cleared. Clearing must drop it and also notify the listener that was never fed.
	EXPECT_EQ(tree.hub->pendingPacketCount(), 1);
	tree.hub->onClearClient();
	EXPECT_EQ(fed.timeouts, 3);
	EXPECT_EQ(never.timeouts, 1);
	EXPECT_EQ(tree.hub->pendingPacketCount(), 0);
}

TEST(CVizExchange, LatePacketsWaitForTheirTime)
{
	CVizExchangeTree tree(CAttrs{{"fps", "30"}});
	CRecordingVizListener view;
	tree.hub->addListener(&view, CString("s"), -1, -1, -1);
	// With the current time at 1.0 the packet at 0.9 is due at once, while the two at 1.1 are
	// held. Their equal times must not merge them into one.
	EXPECT_EQ(tree.feed(CVizBodyWriter(1.0).record("s", {0.9, 1.1, 1.1}).end()), "");
	ASSERT_EQ(view.received.size(), 1u);
	EXPECT_EQ(tree.hub->pendingPacketCount(), 2);
	EXPECT_EQ(tree.feed(CVizBodyWriter(1.05).record("s", {1.0}).end()), "");
	EXPECT_EQ(view.received.size(), 2u);
	// A packet is due when its time equals the current time, so both held ones are released here.
	// The new packet at 1.08 comes after them although its time is earlier.
	EXPECT_EQ(tree.feed(CVizBodyWriter(1.1).record("s", {1.08}).end()), "");
	ASSERT_EQ(view.received.size(), 5u);
	// The due ones first, in the order they came, then the message's own.
	EXPECT_EQ(view.received[2].second, 1.1);
	EXPECT_EQ(view.received[3].second, 1.1);
	EXPECT_EQ(view.received[4].second, 1.08);
	EXPECT_EQ(tree.hub->pendingPacketCount(), 0);
}

// The audio side's clock restarts with a reset instance: what waited on the old timeline goes.
TEST(CVizExchange, AnEarlierCurrentTimeDropsThePendingPackets)
{
	CVizExchangeTree tree(CAttrs{{"fps", "30"}});
	CRecordingVizListener view;
	tree.hub->addListener(&view, CString("s"), -1, -1, -1);
	EXPECT_EQ(tree.feed(CVizBodyWriter(100.0).record("s", {100.2}).end()), "");
	EXPECT_EQ(tree.hub->pendingPacketCount(), 1);
	// The time drops from 100.0 to 0.05. The packet held for 100.2 would otherwise wait until the
	// new timeline got that far.
	EXPECT_EQ(tree.feed(CVizBodyWriter(0.05).record("s", {0.02}).end()), "");
	EXPECT_EQ(tree.hub->pendingPacketCount(), 0);
	ASSERT_EQ(view.received.size(), 1u);
	EXPECT_EQ(view.received[0].second, 0.02);
}

TEST(CVizExchange, PacketsReachTheRegistrationsTheyMatch)
{
	struct Case
	{
		const char* name;
		std::int32_t exportSlot;
		std::int32_t group;
		std::int32_t sourceIndex;
		std::int32_t packetSlot;
		std::int32_t packetGroup;
		std::int32_t packetChannel;
		bool delivered;
	};
	// The export slot of packet and registration must be equal, with -1 on both sides for own
	// data. The group is compared for own data only, and -1 in the registration accepts any group.
	// For the source, -1 in the packet matches too.
	const Case cases[] = {
		{"own data, any group", -1, -1, -1, -1, 2, 0, true},
		{"own data, same group", -1, 2, -1, -1, 2, 0, true},
		{"own data, other group", -1, 1, -1, -1, 2, 0, false},
		{"exported data, other group", 3, 1, -1, 3, 2, 0, true},
		{"exported data, other slot", 4, -1, -1, 3, 2, 0, false},
		{"exported data to own registration", -1, -1, -1, 3, 2, 0, false},
		{"own data to slot registration", 3, -1, -1, -1, 2, 0, false},
		{"same source", -1, -1, 1, -1, 0, 1, true},
		{"other source", -1, -1, 1, -1, 0, 2, false},
		{"packet of any source", -1, -1, 1, -1, 0, -1, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		CVizExchangeTree tree(CAttrs{{"fps", "30"}});
		CRecordingVizListener view;
		tree.hub->addListener(&view, CString("s"), c.exportSlot, c.group, c.sourceIndex);
		// Both times lie before the message time of 1.0, so a missing packet means a failed match
		// and not one that is still held.
		const double time = c.packetSlot >= 0 ? 0.0 : 0.5;
		EXPECT_EQ(tree.feed(CVizBodyWriter(1.0).record("s", {time}, c.packetSlot, c.packetGroup, c.packetChannel).end()), "");
		EXPECT_EQ(view.received.size(), c.delivered ? 1u : 0u);
	}
}

TEST(CVizExchange, RegistrationsAreAnnouncedOnceAndCancelled)
{
	CVizExchangeTree tree(CAttrs{{"fps", "30"}});
	CRecordingVizListener a;
	CRecordingVizListener b;
	tree.hub->addListener(&a, CString("s"), -1, -1, -1);
	tree.hub->addListener(&a, CString("s"), -1, -1, -1);
	tree.hub->addListener(&b, CString("s"), -1, -1, -1);
	tree.hub->addListener(&a, CString("x"), 5, -1, -1);
	const auto listens = tree.connector->of("listen-viz");
	// Four calls make three announcements: the repeated registration of a is swallowed, while b on
	// the same stream gets its own.
	ASSERT_EQ(listens.size(), 3u);
	// The id sits 9 bytes into the announcement. It is kept because the cancellation must carry
	// the same id as its first value.
	const auto firstId = zem_test::CRecordingClientConnector::argument<std::uint32_t>(*listens[0], 4 + 4 + 1);
	EXPECT_EQ(zem_test::CRecordingClientConnector::argument<std::int32_t>(*listens[2], 0), 5);

	tree.hub->removeListener(&b, CString("s"));
	tree.hub->removeListener(&b, CString("s"));
	tree.hub->removeListener(&a, CString("s"));
	const auto unlistens = tree.connector->of("unlisten-viz");
	// Removing b a second time sends nothing, so the second message here belongs to a.
	ASSERT_EQ(unlistens.size(), 2u);
	EXPECT_EQ(zem_test::CRecordingClientConnector::argument<std::uint32_t>(*unlistens[1], 0), firstId);
	// The stream went with its last registration: its data reaches nobody.
	EXPECT_EQ(tree.feed(CVizBodyWriter(1.0).record("s", {0.5}).end()), "");
	EXPECT_TRUE(a.received.empty());

	// deinit cancels what is left at the audio side and stops taking the client's messages.
	EXPECT_EQ(zem_test::takeFirstLine(tree.hub->deinit()), "");
	// The registration for x was still open, and deinit adds its cancellation to the two sent
	// before.
	EXPECT_EQ(tree.connector->of("unlisten-viz").size(), 3u);
	EXPECT_EQ(tree.client->vizListenerCount(), 0);
}

TEST(CVizExchange, ExportSlotNamesReplaceTheMapAndAreAnnounced)
{
	CVizExchangeTree tree(CAttrs{{"fps", "30"}});
	// Builds a message body of a 4-byte count followed by an index and a label per entry. cutBytes
	// shortens the result from the end while the count still promises all entries.
	auto names = [](std::vector<std::pair<std::int32_t, const char*>> entries, int cutBytes = 0) {
		CWriteSeqBuffer out;
		const auto count = static_cast<std::int32_t>(entries.size());
		CErrorChain::release(out.write(&count, 4));
		for (const auto& [index, label] : entries)
		{
			CErrorChain::release(out.write(&index, 4));
			CErrorChain::release(out.writeString(CString(label)));
		}
		CBuffer<std::uint8_t> bytes;
		out.takeData(bytes);
		return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size() - cutBytes);
	};
	zem_test::registerTag("viz-test:names-listener", &CNamesListener::create, &CNamesListener::registerHandlers);
	auto* listener = static_cast<CNamesListener*>(tree.add(tree.root, "viz-test:names-listener", "names", {}));
	listener->listenObject(tree.hub->getFullName(), CString("export-slot-names-changed"), CString("on-names"));
	std::vector<std::uint8_t> body = names({{2, "3: Bass"}, {7, "8: Kick"}});
	CMemoryReader reader(body.data(), static_cast<std::int32_t>(body.size()));
	EXPECT_EQ(zem_test::takeFirstLine(tree.hub->onExportSlotNames(reader)), "");
	ASSERT_EQ(tree.hub->getExportSlotNames().count(), 2);
	EXPECT_EQ(zem_test::text(*tree.hub->getExportSlotNames().findValue(7)), "8: Kick");
	EXPECT_EQ(listener->count, 1);

	// Cutting 2 bytes damages the label of the last entry only. The call must report an error, yet
	// entry 1 stays because it was read whole, and the earlier entries 2 and 7 are gone.
	body = names({{1, "2: A"}, {4, "5: B"}}, 2);
	CMemoryReader cut(body.data(), static_cast<std::int32_t>(body.size()));
	const std::string error = zem_test::takeText(tree.hub->onExportSlotNames(cut), true);
	EXPECT_NE(error.find("UI/CVizExchange"), std::string::npos);
	EXPECT_NE(error.find("viz-exchange"), std::string::npos);
	ASSERT_EQ(tree.hub->getExportSlotNames().count(), 1);
	EXPECT_EQ(zem_test::text(*tree.hub->getExportSlotNames().findValue(1)), "2: A");
}

TEST(CVizExchange, DamagedMessagesFailCleanly)
{
	CVizExchangeTree tree(CAttrs{{"fps", "30"}});
	CRecordingVizListener view;
	tree.hub->addListener(&view, CString("s"), -1, -1, -1);
	// The unknown record in the middle must be passed over without an error, or the packet at 0.7
	// behind it would be lost. The one at 2.0 is held, which leaves two deliveries.
	const std::vector<std::uint8_t> body = CVizBodyWriter(1.0).record("s", {0.5, 2.0}).unknownRecord("s").record("s", {0.7}).end();
	EXPECT_EQ(tree.feed(body), "");
	EXPECT_EQ(view.received.size(), 2u);
	tree.hub->onClearClient();
	// Tries each shorter length, starting with an empty message. Every one must end in an error
	// that names the hub's source. Clearing after each round removes packets held from the part
	// that was read.
	for (std::size_t cut = 0; cut < body.size(); ++cut)
	{
		std::vector<std::uint8_t> prefix(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
		const std::string error = tree.feed(prefix);
		EXPECT_NE(error.find("UI/CVizExchange"), std::string::npos) << cut;
		tree.hub->onClearClient();
	}
}

TEST(CVizExchange, WithoutItsClientTheHubDoesNothing)
{
	// Capture begins before the tree is built, so messages logged while the hub starts up are
	// counted too.
	zem_test::CLogCapture log;
	CVizExchangeTree tree(CAttrs{{"fps", "30"}}, false);
	ASSERT_NE(tree.hub, nullptr) << tree.lastError;
	CRecordingVizListener view;
	tree.hub->addListener(&view, CString("s"), -1, -1, -1);
	tree.tick(1.0 / 30);
	tree.tick(1.0 / 30);
	EXPECT_EQ(tree.feed(CVizBodyWriter(1.0).record("s", {0.5}).end()), "");
	EXPECT_TRUE(view.received.empty());
	int missing = 0;
	for (const std::string& line : log.lines)
		missing += line.find("NULL pointer usage detected!") != std::string::npos ? 1 : 0;
	// Registering, two ticks and a data message all run without a client, but the complaint may
	// appear only once in the log.
	EXPECT_EQ(missing, 1);
}

TEST(CVizExchange, TheClientHandsItsVisualisationMessagesToTheHub)
{
	CVizExchangeTree tree(CAttrs{{"fps", "30"}});
	CRecordingVizListener view;
	tree.hub->addListener(&view, CString("s"), -1, -1, -1);
	// Packs a message the way the client expects it: a 4-byte command length, the command without
	// its terminating zero, then the body.
	auto message = [](const char* command, const std::vector<std::uint8_t>& body) {
		const auto length = static_cast<std::uint32_t>(std::strlen(command));
		CBuffer<std::uint8_t> bytes;
		bytes.resize(static_cast<int>(4 + length + body.size()));
		std::memcpy(bytes.data(), &length, 4);
		std::memcpy(bytes.data() + 4, command, length);
		// An empty vector may return a null data pointer, which memcpy must not be given even for
		// zero bytes.
		if (!body.empty())
			std::memcpy(bytes.data() + 4 + length, body.data(), body.size());
		return bytes;
	};
	CBuffer<std::uint8_t> stop = message("stop-viz", {});
	tree.connector->queueBaseData(stop);
	CBuffer<std::uint8_t> data = message("viz-data", CVizBodyWriter(1.0).record("s", {0.5}).end());
	tree.connector->queueBaseData(data);
	for (int i = 0; i < 3; ++i)
		tree.loop.pump(0);
	// The stop message was queued first and leaves the hub inactive, yet the data behind it still
	// reaches the listener.
	EXPECT_FALSE(tree.hub->getIsActive());
	EXPECT_EQ(view.received.size(), 1u);
}

} // namespace
} // namespace ZEM_UNITY_ID

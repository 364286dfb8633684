/*
 * Checks the table that maps MIDI controllers to parameter names. record() builds the binary form,
 * which the tests load directly, store as a user preference for a whole plug-in tree to read, or
 * damage at random. A load replaces the earlier assignments and keeps the entries read before any
 * damage. Names become parameters only on lookup, through the parameter collector, so the table
 * can be built before the parameters exist.
 */
#include "Audio/CAudioCCTable.h"
#include "Core/CAppData.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ByteMutation.h"
#include "support/CCTableFuzzCheck.h"
#include "support/LogCapture.h"
#include "support/ParamRegistryFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem_test;

namespace {

// A "ccmap" record; a name given as nullptr is cut off after its length field.
CBuffer<std::uint8_t> record(const std::vector<std::pair<std::int32_t, const char*>>& entries)
{
	CWriteSeqBuffer out;
	// The count includes a cut entry, so the loader tries to read it and runs into the end.
	const auto count = static_cast<std::int32_t>(entries.size());
	EXPECT_EQ(out.write(&count, 4), nullptr);
	for (const auto& [controller, name] : entries)
	{
		EXPECT_EQ(out.write(&controller, 4), nullptr);
		if (name != nullptr)
		{
			EXPECT_EQ(out.writeString(CString(name)), nullptr);
		}
		else
		{
			// Claims 20 bytes but supplies 7. Such an entry has to come last, or the bytes of the
			// next one would fill the gap of 13.
			const std::int32_t claimed = 20;
			EXPECT_EQ(out.write(&claimed, 4), nullptr);
			EXPECT_EQ(out.write("plugin.", 7), nullptr);
		}
	}
	CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	return bytes;
}

} // namespace

TEST(CAudioCCTable, RecordsAssignControllersLaterEntriesWinDamageKeepsWhatWasRead)
{
	CAudioCCTable table;
	// An empty record is no error; it just assigns nothing.
	EXPECT_EQ(table.load(CBuffer<std::uint8_t>()), nullptr);
	EXPECT_EQ(table.assignedCount(), 0);

	EXPECT_EQ(table.load(record({{7, "plugin.modMain.gain"}, {7, "plugin.modMain.ratio"}})), nullptr);
	EXPECT_EQ(text(table.getParamName(7)), "plugin.modMain.ratio");
	EXPECT_EQ(table.assignedCount(), 1);

	// The load reports the damage and still keeps controller 1. The count of 1 also shows that
	// controller 7 from the load before is gone.
	const std::string cut = takeFirstLine(table.load(record({{1, "plugin.modMain.gain"}, {2, nullptr}})));
	EXPECT_EQ(cut.rfind("Premature end of memory resource while reading", 0), 0u) << cut;
	EXPECT_EQ(text(table.getParamName(1)), "plugin.modMain.gain");
	EXPECT_EQ(table.assignedCount(), 1);

	// A controller without a slot is passed over, logged, and the next entry still counts.
	CLogCapture log;
	// 200 and -1 lie outside the table while 127 has a slot. Each of the two passed-over entries
	// should leave a log line.
	EXPECT_EQ(table.load(record({{200, "plugin.modMain.gain"}, {-1, "plugin.x"}, {127, "plugin.modMain.ratio"}})), nullptr);
	EXPECT_EQ(table.assignedCount(), 1);
	EXPECT_EQ(text(table.getParamName(127)), "plugin.modMain.ratio");
	EXPECT_EQ(text(table.getParamName(200)), "");
	ASSERT_GE(log.lines.size(), 2u);
	EXPECT_NE(log.lines[0].find("MIDI controller 200"), std::string::npos) << log.lines[0];
}

// Adds nothing to its base but a suite name of its own, since googletest does not let TEST and
// TEST_F share one.
class CAudioCCTableTest : public CParamRegistryFixture
{
};

TEST_F(CAudioCCTableTest, TheInstanceTableReadsTheUsersRecordAndResolvesThroughTheCollector)
{
	TempFolder folder;
	CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	// Points all three scopes at the temporary folder, which keeps the test away from the user's
	// real preferences.
	for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
		scope->setBaseFolders(CString(), folder.string("prefs/"));
	// The second name is cut short: logged, the first stays, the instance is built all the same.
	CAppData::getLocalScope()->writeData(CString("ccmap"), record({{11, "plugin.modMain.gain"}, {12, nullptr}}), nullptr, typeCode("adat"));
	{
		CLogCapture log;
		// Gives each load its own document name if the test is repeated in one process.
		static int made = 0;
		std::string error;
		CObject* root = loadTree("CCTableInstance" + std::to_string(++made) + ".xml",
			"<core:object><core:object name=\"plugin\"><audio:audio-env name=\"env\"/>"
			"<audio:param-collector name=\"param-collector\" env=\"^env\"/><audio:cctable name=\"cctable\"/>"
			"</core:object></core:object>",
			error);
		EXPECT_EQ(error, "");
		auto* table = dynamic_cast<CAudioCCTable*>(root->findObject(CString("plugin.cctable")));
		ASSERT_NE(table, nullptr);
		EXPECT_EQ(table->assignedCount(), 1);
		EXPECT_FALSE(log.lines.empty());
		// Parameters come with the graph, after the table: resolved when asked.
		EXPECT_EQ(table->getParam(11), nullptr);
		auto* collector = dynamic_cast<CAudioParamCollector*>(root->findObject(CString("plugin.param-collector")));
		// Asking the collector by name comes between the two lookups: controller 11 gives null
		// before it and this parameter after it.
		CAudioParam* gain = collector->getParam(CString("plugin.modMain.gain"));
		EXPECT_EQ(table->getParam(11), gain);
		// The name of controller 12 was cut off, so it was never assigned.
		EXPECT_EQ(table->getParam(12), nullptr);
		root->release();
	}
	CAppData::destroyScopes();
}

TEST(CAudioCCTable, RandomRecordsLoadSoundly)
{
	const CBuffer<std::uint8_t> seed = record({{1, "plugin.modMain.gain"}, {64, "plugin.modMain.ratio"}, {127, "plugin.a"}});
	// The fixed seed makes each run produce the same records, so the round number printed on
	// failure is enough to find the bad one.
	std::mt19937 random(1406);
	for (int round = 0; round < 3000; ++round)
	{
		std::vector<std::uint8_t> bytes(seed.data(), seed.data() + seed.size());
		const int changes = 1 + static_cast<int>(random() % 4);
		// A change may shorten the record; the check for empty stops the loop before a modulo by
		// zero.
		for (int i = 0; i < changes && !bytes.empty(); ++i)
			mutateAt(bytes, random() % bytes.size(), random);
		CLogCapture log;
		ASSERT_TRUE(ccTableLoadIsSound(bytes.data(), bytes.size())) << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

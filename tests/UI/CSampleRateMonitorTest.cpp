// The sample-rate monitor: the host rate from the interface client, the processing rate scaled by
// the oversampling the two UI parameters select, and when "update" is raised.
#include "UI/CSampleRateMonitor.h"

#include "Core/CAttrMap.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/UIParamTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CSampleRateMonitor;
using zem::CString;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;

// The plug-in's oversampling choice "p.os" (0 = "Auto" … 4 = "8X") and the host mode "p.hos" (the
// exponent "Auto" runs at, negative when the host forces it); both plain reals here, so that a
// fractional value shows the rounding.
void describeQuality(CRecordingConnector& connector)
{
	auto spec = [](double min, double max) {
		CParamSpec made{"Q"};
		made.isSingleGroup = true;
		made.isSingleElement = true;
		made.minValues = {min};
		made.maxValues = {max};
		return made;
	};
	connector.describe("p.os", spec(-4.0, 4.0), {{0.0}});
	connector.describe("p.hos", spec(-4.0, 4.0), {{0.0}});
}

// "ui.sample-rate-monitor" on both parameters (unless monitorXml is given), a bridge on a
// parameter the audio side never describes ("ui.absent-bridge"), and an event counter
// "updates" that follows the monitor's "update" from its creation on.
struct CMonitorTree : zem_test::CUIParamTree
{
	explicit CMonitorTree(const std::string& monitorXml = "")
		: CUIParamTree("SampleRateMonitor" + std::to_string(++made) + ".xml",
			  zem_test::bridgeXml("oversampling-bridge", "p.os") + zem_test::bridgeXml("host-oversampling-mode-bridge", "p.hos") +
				  zem_test::bridgeXml("absent-bridge", "p.never-described") + (monitorXml.empty() ? "<ui:sample-rate-monitor name='sample-rate-monitor' interface-client='ui.interface-client'>"
										"<ui:ui-param name='quality-param' bridge='ui.oversampling-bridge'/>"
										"<ui:ui-param name='host-quality-param' bridge='ui.host-oversampling-mode-bridge'/>"
										"</ui:sample-rate-monitor>"
									  : monitorXml),
			  "<test:event-counter name='updates'/>", describeQuality)
	{
		monitor = get<CSampleRateMonitor>("ui.sample-rate-monitor");
		updates = find("updates");
		if (updates != nullptr)
			updates->listenObject(CString("ui.sample-rate-monitor"), CString("update"), CString("count"));
	}
	int updateCount() const { return updates->getAttrInt("count"); }
	std::string setQuality(double quality, double host) const
	{
		std::string failed = connector->sendValues("p.os", 0, 0, {quality});
		return failed.empty() ? connector->sendValues("p.hos", 0, 0, {host}) : failed;
	}
	// A monitor made now below "ui", so that the counter sees the "update" of its init.
	std::string createLateMonitor(const char* clientPath)
	{
		zem::CAttrMap attrs;
		attrs.findOrInsertCStr("interface-client")->value.setFromString(CString(clientPath));
		return zem_test::takeFirstLine(find("ui")->createChild(monitor, CString("ui:sample-rate-monitor"),
			CString("sample-rate-monitor"), false, nullptr, &attrs));
	}

	static inline int made = 0;
	CSampleRateMonitor* monitor = nullptr;
	zem::CObject* updates = nullptr;
};

TEST(CSampleRateMonitor, InitTakesTheClientRateAndAnnouncesItOnce)
{
	CMonitorTree tree("<core:object name='placeholder'/>");
	ASSERT_EQ(tree.error, "");
	ASSERT_EQ(tree.createLateMonitor("ui.interface-client"), "");
	ASSERT_NE(tree.monitor, nullptr);
	EXPECT_EQ(tree.monitor->getSampleRate(), 44100.0);
	EXPECT_EQ(tree.monitor->getProcessingSampleRate(), 44100.0);
	EXPECT_EQ(tree.updateCount(), 1);

	// A new rate from the audio side: both rates follow (no parameters), one "update".
	ASSERT_EQ(tree.connector->sendSampleRate(1, 48000.0), "");
	EXPECT_EQ(tree.monitor->getSampleRate(), 48000.0);
	EXPECT_EQ(tree.monitor->getProcessingSampleRate(), 48000.0);
	EXPECT_EQ(tree.updateCount(), 2);
}

TEST(CSampleRateMonitor, WithoutAClientBothRatesStayUnknown)
{
	zem_test::CLogCapture log;
	CMonitorTree tree("<core:object name='placeholder'/>");
	ASSERT_EQ(tree.error, "");
	ASSERT_EQ(tree.createLateMonitor("ui.no-such-client"), "");
	ASSERT_NE(tree.monitor, nullptr);
	EXPECT_EQ(tree.monitor->getSampleRate(), -1.0);
	EXPECT_EQ(tree.monitor->getProcessingSampleRate(), -1.0);
	EXPECT_EQ(tree.updateCount(), 0);
	ASSERT_EQ(tree.monitor->onSampleRateChange(), nullptr);
	EXPECT_EQ(tree.updateCount(), 0);
}

TEST(CSampleRateMonitor, OversamplingScalesTheProcessingRate)
{
	struct CCase
	{
		double quality;
		double host;
		double processing;
	};
	// Q − 1 for a fixed choice, |H| for "Auto" or a forcing host; 2.5 rounds to 3, −0.5 to −1.
	const CCase cases[] = {{0.0, 1.0, 96000.0}, {3.0, 1.0, 192000.0}, {3.0, -1.0, 96000.0}, {1.0, 1.0, 48000.0},
		{2.5, 0.0, 192000.0}, {0.0, 0.0, 48000.0}, {0.0, -2.0, 192000.0}, {-0.5, 0.0, 48000.0}, {4.0, 3.0, 384000.0}};
	CMonitorTree tree;
	ASSERT_EQ(tree.error, "");
	ASSERT_NE(tree.monitor, nullptr);
	ASSERT_EQ(tree.connector->sendSampleRate(1, 48000.0), "");
	for (const CCase& c : cases)
	{
		ASSERT_EQ(tree.setQuality(c.quality, c.host), "");
		EXPECT_EQ(tree.monitor->getSampleRate(), 48000.0);
		EXPECT_EQ(tree.monitor->getProcessingSampleRate(), c.processing) << c.quality << " " << c.host;
	}
	EXPECT_EQ(CSampleRateMonitor::oversamplingExponent(0, INT32_MIN), INT32_MAX);
}

TEST(CSampleRateMonitor, AnnouncesOnlyRealChanges)
{
	CMonitorTree tree;
	ASSERT_EQ(tree.error, "");
	ASSERT_EQ(tree.connector->sendSampleRate(1, 48000.0), "");
	ASSERT_EQ(tree.setQuality(0.0, 1.0), "");
	ASSERT_EQ(tree.monitor->getProcessingSampleRate(), 96000.0);
	int before = tree.updateCount();

	// The same values again, or a value that rounds to the same choice: no "update".
	ASSERT_EQ(tree.setQuality(0.0, 1.0), "");
	ASSERT_EQ(tree.connector->sendValues("p.hos", 0, 0, {1.2}), "");
	ASSERT_EQ(tree.connector->sendSampleRate(2, 48000.0), "");
	EXPECT_EQ(tree.updateCount(), before);

	// Deactivating "host-quality-param": the processing rate falls back to the host rate, once.
	zem::CObject* host = tree.find("ui.sample-rate-monitor.host-quality-param");
	ASSERT_NE(host, nullptr);
	ASSERT_EQ(zem_test::takeText(host->setAttr(CString("bridge"), CString("ui.absent-bridge"), true)), "");
	EXPECT_EQ(tree.monitor->getProcessingSampleRate(), 48000.0);
	EXPECT_EQ(tree.updateCount(), before + 1);

	// Back on its bridge: "Auto" runs at 2X again.
	before = tree.updateCount();
	ASSERT_EQ(zem_test::takeText(host->setAttr(CString("bridge"), CString("ui.host-oversampling-mode-bridge"), true)), "");
	EXPECT_EQ(tree.monitor->getProcessingSampleRate(), 96000.0);
	EXPECT_EQ(tree.updateCount(), before + 1);
}

} // namespace
} // namespace ZEM_UNITY_ID

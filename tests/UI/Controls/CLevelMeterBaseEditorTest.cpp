// The out/in readout of the editor as "UserInterface.xml" defines it: a hidden base view on the
// output/input difference stream, fed through the editor's hub, shown by a caption.
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"
#include "support/VizExchangeFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

class CLevelMeterBaseEditor : public zem_test::CEditorTreeTest
{
};

// The packet goes into the hub, reaches the meter through the listener with the same stream name,
// and ends as text in the caption; the test checks these stations in that order.
TEST_F(CLevelMeterBaseEditor, OutInReadoutFollowsTheDifferenceStream)
{
	auto* hub = dynamic_cast<CVizExchange*>(find("ui.viz-exchange"));
	ASSERT_NE(hub, nullptr);
	EXPECT_DOUBLE_EQ(hub->getFps(), 40.0);
	const char* readoutPath = "ui.main-window.c.body.knobs.row-2.outgain.out-in";
	// The meter, its caption and its value list are siblings under this one path, so moving the
	// readout in the XML breaks all three lookups together.
	auto* readout = dynamic_cast<CLevelMeterBase*>(root->findObject(CString(readoutPath) + ".level-meter"));
	ASSERT_NE(readout, nullptr);
	EXPECT_EQ(readout->comboMode, CLevelMeterListenerOwner::kComboRms);
	ASSERT_EQ(readout->getListeners().count(), 1);
	const CLevelMeterListener* listener = readout->getListeners()[0];
	EXPECT_EQ(zem_test::text(listener->getVizName()), "plugin.modMain.modMeterIODiff");
	EXPECT_DOUBLE_EQ(listener->getInactiveTimeout(), 0.35);
	CObject* caption = root->findObject(CString(readoutPath) + ".caption");
	ASSERT_NE(caption, nullptr);
	// No packet has arrived yet, so a later number in the caption can only come from the one sent
	// below.
	EXPECT_EQ(zem_test::text(caption->getAttrString("title")), "-inf");

	using CPacket = zem_test::CVizBodyWriter::CMeterPacket;
	const std::vector<std::uint8_t> body = zem_test::CVizBodyWriter(1.0)
											   .meters("plugin.modMain.modMeterIODiff", {CPacket{0, 0, 0.5, 0.5, 0, 0.5},
																							CPacket{1, 0, 0.5, 0.5, 0, 0.5}})
											   .end();
	CMemoryReader reader(body.data(), static_cast<std::int32_t>(body.size()));
	ASSERT_EQ(zem_test::takeFirstLine(hub->onVizData(reader)), "");
	// Two channels of 0.5 in rms mode give sqrt((0.25 + 0.25) / 2) = 0.5, and 20 * log10(0.5) =
	// -6.02 is shown with one decimal.
	EXPECT_EQ(zem_test::text(readout->getAttrString("sum-value")), "-6.0");
	EXPECT_EQ(zem_test::text(caption->getAttrString("title")), "-6.0");
	auto* values = dynamic_cast<CValueList*>(root->findObject(CString(readoutPath) + ".value-list"));
	ASSERT_NE(values, nullptr);
	// One entry for each of the two channels in the packet.
	EXPECT_EQ(values->getValues().count(), 2);
}

} // namespace
} // namespace ZEM_UNITY_ID

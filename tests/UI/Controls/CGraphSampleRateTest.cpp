// The sample-rate marker: lines at half the processing and half the host rate, placed like a
// frequency ruler and hidden outside the range.
#include "UI/Controls/CGraphSampleRate.h"

#include "UI/CDrawRegion.h"
#include "support/GraphTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CGraphTree;

std::string markerBody()
{
	return zem_test::plotXml("<ui:graph-sample-rate name='marker' placement='overlay' width='100%' height='100%' is-decorative='true'"
							 " sample-rate-monitor='ui.sample-rate-monitor' min-max-freq='ui.freqs' sample-rate-color='/MaxFrequencyLine'/>",
		501, 201);
}

// The marker's column within the view, -1 when hidden.
int markerColumn(const CGraphSampleRate& marker, int index)
{
	const CDrawRegion* region = marker.getDrawRegion(marker.markerRegion(index));
	if (region == nullptr || region->rect.isEmpty())
		return -1;
	EXPECT_EQ(region->rect.width, 1);
	EXPECT_EQ(region->rect.height, 201);
	return region->rect.x - static_cast<int>(marker.viewArea()->totalRect().x);
}

TEST(CGraphSampleRate, MarksHalfTheProcessingAndTheHostRate)
{
	struct Case
	{
		const char* what;
		double hostRate;
		double quality;
		int processingColumn;
		int hostColumn;
	};
	const Case cases[] = {
		{"both above the range", 44100.0, 2.0, -1, -1},
		{"22.05 kHz without oversampling", 22050.0, 1.0, 472, 472},
		{"the maximum on the last column", 32000.0, 1.0, 500, 500},
		{"2X: only the host line shows", 22050.0, 2.0, -1, 472},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		CGraphTree tree(markerBody());
		ASSERT_EQ(tree.error(), "");
		auto* marker = tree.get<CGraphSampleRate>("main.plot.marker");
		ASSERT_NE(marker, nullptr);
		tree.open();
		ASSERT_EQ(tree.tree->connector->sendValues("p.os", 0, 0, {c.quality}), "");
		ASSERT_EQ(tree.tree->connector->sendSampleRate(2, c.hostRate), "");
		EXPECT_TRUE(marker->prepareDraw());
		EXPECT_EQ(markerColumn(*marker, 0), c.processingColumn);
		EXPECT_EQ(markerColumn(*marker, 1), c.hostColumn);
	}
}

TEST(CGraphSampleRate, FollowsRatesRangeAndSize)
{
	CGraphTree tree(markerBody());
	ASSERT_EQ(tree.error(), "");
	auto* marker = tree.get<CGraphSampleRate>("main.plot.marker");
	tree.open();
	ASSERT_EQ(tree.tree->connector->sendSampleRate(2, 22050.0), "");
	ASSERT_TRUE(marker->prepareDraw());
	ASSERT_EQ(markerColumn(*marker, 1), 472);

	// A range without span leaves the markers where they were.
	auto* freqs = tree.get<CObject>("ui.freqs");
	ASSERT_EQ(tree.setAttr(freqs, "max", "20"), "");
	ASSERT_TRUE(marker->prepareDraw());
	EXPECT_EQ(markerColumn(*marker, 1), 472);
	// A wider range moves them at the next frame.
	ASSERT_EQ(tree.setAttr(freqs, "max", "20000"), "");
	ASSERT_TRUE(marker->prepareDraw());
	EXPECT_EQ(markerColumn(*marker, 1), static_cast<int>(std::lround(500.0 * std::log(11025.0 / 20.0) / std::log(1000.0))));
}

} // namespace
} // namespace ZEM_UNITY_ID

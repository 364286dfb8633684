#pragma once

#include "UI/CView.h"

#include <cstdint>

namespace zem {

// A soft round light over the pixels beneath the view: each pixel is blended toward the palette
// colour named by "color" with a weight that falls off from a centre like a bell ("center-x",
// "center-y", "offset-x", "offset-y", "radius": view units, or percentages of the window or
// view; "brightness"). Tag "ui:spotlight-base". Settings are read at init and after each area
// update. Main thread; draw runs on the render threads and only reads what prepareDraw left,
// so separate rectangles of one light may be drawn in parallel.
class CSpotlightBase : public CView
{
public:
	// Falloff entries 0..99 by squared distance, and the one beyond them.
	static constexpr int kTableEntries = 101;
	// Weights are 1.15 fixed point: a full weight takes the target colour exactly.
	static constexpr double kFullWeight = 32768.0;

	CSpotlightBase() = default;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	bool prepareDraw() override;
	void draw(CSector& sector) override;

	// The palette colour named by "color"; init runs it, tests again once the palette is set.
	void lookUpColor();
	// The truncated weight at squared-distance index v.
	std::int32_t weightAt(double v) const;
	// Channel c blended toward target with weight w (floored, as the pixels are).
	static std::uint8_t blendChannel(int c, int target, std::int32_t w)
	{
		// An arithmetic shift floors the product, also when it is negative.
		return static_cast<std::uint8_t>(c + ((w * (target - c)) >> 15));
	}

	double falloff[kTableEntries] = {};
	// falloff[i + 1] - falloff[i]; 0 for the last entry.
	double slope[kTableEntries] = {};
	double brightness = 0.0;
	double centerX = 0.5;
	double centerY = 0.5;
	const CColor* color = nullptr;
	bool isGeometryDirty = true;
	double radius = 0.0;
	bool useWindowSizeCenter = false;
	double tableScale = -1.0;
	// Counts table builds, so that a repaint can be shown to rebuild nothing.
	std::int32_t tableBuildCount = 0;
	// What draw reads: the view's window position, the index scale of a squared distance and
	// the target colour.
	double viewX = 0.0;
	double viewY = 0.0;
	double indexScale = 0.0;
	std::uint8_t target[3] = {255, 255, 255};

private:
	void updateGeometry();
	// An attribute as a length: "n%" of the reference, else n view units at the visual scale.
	double readLength(const char* name, double reference) const;
	void buildTable(double scale);
};

} // namespace zem

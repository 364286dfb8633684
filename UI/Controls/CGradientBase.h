#pragma once

#include "UI/CView.h"

#include <cstdint>

namespace zem {

// A vertical three-stop gradient over the view: an opaque colour gradient ("is-rgb-mode"), or
// a brightness profile that multiplies the pixels beneath it ("mult-top", "mult-center",
// "mult-bottom", weighted by the draw opacity): the editor's panels are a little darker at the
// top and brighter at the bottom. Tag "ui:gradient-base". Settings are read once at init. Main
// thread; draw runs on the render threads and only reads what init and prepareDraw left.
class CGradientBase : public CView
{
public:
	// 16.16 fixed point: a factor of 1.
	static constexpr std::int64_t kUnitFactor = 65536;

	CGradientBase() = default;

	[[nodiscard]] CErrorChain* init() override;
	bool prepareDraw() override;
	void draw(CSector& sector) override;

	// The stops' value at relative height t (0 top edge, 1 bottom edge).
	static double interpolate(double top, double center, double bottom, double t);
	// Multiply mode: the 16.16 factor of window row y at draw opacity a; never below 0.
	std::int64_t factorAtRow(std::int32_t y, double a) const;

	std::uint8_t topColor[3] = {};
	std::uint8_t centerColor[3] = {};
	std::uint8_t bottomColor[3] = {};
	bool isRgbMode = false;
	double multTop = 0.0;
	double multCenter = 0.0;
	double multBottom = 0.0;
	// The view's total rectangle, window pixels, as the last prepareDraw saw it.
	double areaTop = 0.0;
	double areaHeight = 0.0;

private:
	// Relative height of window row y; false when the area has no height.
	bool relativeRow(std::int32_t y, double& t) const;
	void drawRgbRow(std::uint8_t* row, int count, double t) const;
	static void multiplyRow(std::uint8_t* row, int count, std::int64_t factor);
};

} // namespace zem

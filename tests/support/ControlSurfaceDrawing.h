#pragma once

// A curve surface of ControlSurfaceTree opened in a headless window: a small image set at the
// indices the surface draws (centred discs and rings at scale 2), the palette colours it names,
// layout and painting at a window scale. No test framework here.
#include "Core/CZemMemAllocator.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "support/ControlSurfaceTree.h"
#include "support/PaletteColors.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace zem_test {

// A disc (thickness 0) or ring of the diameter in image pixels at scale 2, centred on the draw
// position, full level, alpha the coverage.
inline zem::CImage* makeCentredRing(int diameter, double thickness)
{
	auto* layer = zem::zemNew<zem::CImageLayer>();
	layer->init(0, 2.0, diameter, diameter, -diameter / 2, -diameter / 2, 0, 0, 0, 0.0, 2, 128, nullptr, 8);
	layer->pixels.reset(diameter * diameter * 2);
	const double c = (diameter - 1) / 2.0;
	const double radius = diameter / 2.0;
	for (int y = 0; y < diameter; ++y)
		for (int x = 0; x < diameter; ++x)
		{
			const double d = std::hypot(x - c, y - c);
			double cover = d < radius - 1 ? 1.0 : (d > radius ? 0.0 : radius - d);
			if (thickness > 0.0 && d < radius - thickness)
				cover = 0.0;
			std::uint8_t* pixel = layer->pixels.data() + (y * diameter + x) * 2;
			pixel[0] = 255;
			pixel[1] = static_cast<std::uint8_t>(cover * 255.0 + 0.5);
		}
	auto* image = zem::zemNew<zem::CImage>();
	image->layers.add(layer);
	return image;
}

inline void fillSurfaceImages(zem::CImageSet& set)
{
	set.setImage(0, makeCentredRing(24, 0.0));
	set.setImage(30, makeCentredRing(18, 0.0));
	for (int base : {0, 300, 400})
	{
		set.setImage(base + 10, makeCentredRing(34 + base / 100, 3.0));
		set.setImage(base + 20, makeCentredRing(38 + base / 100, 5.0));
	}
	set.setImage(300, makeCentredRing(28, 0.0));
	set.setImage(400, makeCentredRing(30, 0.0));
	set.setImage(40, makeCentredRing(28, 3.0));
	set.setImage(70, makeCentredRing(32, 5.0));
	set.setImage(50, makeCentredRing(4, 0.0));
	set.setImage(60, makeCentredRing(4, 0.0));
	for (int base : {100, 200})
		for (int i = 0; i < 6; ++i)
			set.setImage(base + i, makeCentredRing(i == 3 ? 8 : 20, 0.0));
}

class CDrawnSurface
{
public:
	CDrawnSurface(const std::string& surfaceAttrs, const std::string& children, const CBandRows& rows = {})
		: tree(surfaceAttrs, children, rows)
	{
		// A tree whose first layout failed is still there to look at.
		if (tree.surface == nullptr && tree.tree->root != nullptr)
			tree.surface = tree.tree->get<CCountingControlSurface>("main.plot.cs");
		if (tree.surface == nullptr)
			return;
		fillSurfaceImages(images);
		tree.surface->imageSet = &images;
		zem::CDynamicPalette& palette = *paletteOf(tree.tree->root);
		const struct
		{
			const char* name;
			int r, g, b;
		} colours[] = {{"CSPoint", 80, 170, 255}, {"CSPointOff", 120, 120, 130}, {"CSSelectLine", 255, 255, 255},
			{"CSSelectBG", 40, 80, 120}, {"CSSegment", 90, 200, 255}, {"CSSegmentUnderlay", 50, 90, 110},
			{"CrosshairLine", 90, 90, 90}, {"GraphCurrentLines", 90, 200, 255}, {"CSPointMod", 255, 60, 60},
			{"Shadow", 0, 0, 0}, {"CSSliderBarPit", 20, 20, 20}};
		for (const auto& c : colours)
			setLinearPaletteColor(palette, c.name, c.r, c.g, c.b);
	}
	~CDrawnSurface()
	{
		if (tree.surface != nullptr)
			tree.surface->imageSet = nullptr;
		harness.reset();
	}
	CDrawnSurface(const CDrawnSurface&) = delete;
	CDrawnSurface& operator=(const CDrawnSurface&) = delete;

	// The window (main) at the scale, laid out.
	void open(double scale = 1.0, double width = 240.0, double height = 120.0)
	{
		zem::CView* main = tree.tree->get<zem::CView>("main");
		harness = std::make_unique<CViewPaintHarness>(main, 0);
		main->viewArea()->viewScale()->visualScale = scale;
		harness->openWindow(width, height, scale);
		harness->settle();
	}
	void settle() const { harness->settle(); }
	void paint(zem::CLinearBitmap& window) const { harness->paintWhole(window); }
	zem::CControlSurface& surface() const { return *tree.surface; }

	CControlSurfaceTree tree;
	zem::CImageSet images;
	std::unique_ptr<CViewPaintHarness> harness;
};

} // namespace zem_test

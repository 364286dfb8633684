/*
 * Builds a fixed editor scene in one constructor: it loads three image sets, generates the view
 * tree as XML text, then colours and places the views by their names. The XML loops and the
 * placement loops must agree on names and counts, since views are looked up by dotted path. A
 * failure leaves its text in `error` and stops the construction early, so callers check that
 * before using the tree. The views point at image sets held by this object, which therefore has to
 * outlive them.
 */
#pragma once

// The first look at the editor's drawing: a 598 × 296 view tree at view scale 2 (1196 × 592
// pixels, 25 sectors) with three framed panels, knobs and buttons from the editor's own image
// sets, a brush curve and a gradient fill. Shared by the test that writes its picture and the
// frame benchmarks.
#include "Core/CErrorChain.h"
#include "Core/CResourceReader.h"
#include "Core/CString.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CImageSet.h"
#include "UI/CDynamicPalette.h"
#include "UI/CView.h"
#include "support/TestViews.h"
#include "support/PaletteColors.h"
#include "support/ViewTree.h"

#include <memory>
#include <string>

namespace zem_test {

class CFirstLookTree
{
public:
	static constexpr double kWidth = 598;
	static constexpr double kHeight = 296;
	static constexpr double kScale = 2.0;
	static constexpr int kPanels = 3;

	CFirstLookTree()
	{
		registerTestViews();
		zem::CResourceReader::registerResources(zem::CStaticInit::applicationSetup().resources);
		// All three sets are tried and their messages joined, so one run shows each set that
		// failed. On failure `root` and `main` stay null.
		error = loadSet(m_frame, "framex1") + loadSet(m_button, "button") + loadSet(m_knob, "knob4");
		if (!error.empty())
			return;
		std::string body = "<ui:view name='main'><test:fill-view name='back' color='Window'/>";
		for (int p = 0; p < kPanels; ++p)
		{
			const std::string n = std::to_string(p);
			body += "<test:frame-view name='panel" + n + "' color='Frame' color-slots='.|Outline'>";
			for (int k = 0; k < 2; ++k)
			{
				body += "<ui:view name='knob" + std::to_string(k) + "'>";
				// Four image views share one knob. Just the pointer names an image range; the
				// other three pass an empty one.
				for (const char* part : {"static", "teeth", "pointer", "light"})
					body += std::string("<test:image-view name='") + part +
						"' color='Knob' color-slots='.|Outline|Accent|Pointer' image-set-range='" +
						(std::string(part) == "pointer" ? "KnobPointer" : "") + "'/>";
				body += "</ui:view>";
			}
			for (int b = 0; b < 3; ++b)
				body += "<test:image-view name='button" + std::to_string(b) +
					"' color='Button' color-slots='.|Outline|Accent|Pointer' image-set-range='-'/>";
			// The curve exists in the last panel alone, which `arrange` addresses as
			// "panel2.curve"; changing kPanels means changing that path too.
			if (p == kPanels - 1)
				body += "<test:curve-view name='curve' color='Curve'/>";
			body += "</test:frame-view>";
		}
		root = loadViewTree("test/first-look/tree.xml", body + "</ui:view>", error);
		if (!error.empty())
			return;
		main = findIn(root, "main");
		arrange();
	}
	// The tree goes first, while the image sets its views point at and the shared scope are still
	// alive; members are destroyed after this body.
	~CFirstLookTree()
	{
		if (root != nullptr)
			root->release();
	}
	// A copy would release `root` a second time, and its views would still point at the first
	// object's image sets.
	CFirstLookTree(const CFirstLookTree&) = delete;
	CFirstLookTree& operator=(const CFirstLookTree&) = delete;

	// The path is relative to "main", for example "panel0.knob1.pointer".
	zem::CView* view(const std::string& path) const { return findIn(root, ("main." + path).c_str()); }

	CSharedObjectScope shared;
	zem::CObject* root = nullptr;
	zem::CView* main = nullptr;
	std::string error;

private:
	// Returns "" on success. A null chain means the load reported no error, but a set without
	// images still counts as a failure.
	static std::string loadSet(zem::CImageSet& set, const char* name)
	{
		const std::string path = std::string("../../../Gfx/Imagesets/") + name + ".is";
		zem::CErrorChain* chain = set.load(zem::CString(path.c_str()));
		if (chain == nullptr)
			return set.images.isEmpty() ? std::string(name) + " is empty" : "";
		// The text is copied out before the chain is released.
		const std::string text = zem::CErrorChain::getText(chain).toNarrow().c_str();
		zem::CErrorChain::release(chain);
		return text;
	}

	// Names such as "KnobOutline" join a view's colour name with a suffix from its colour slots,
	// so both have to change together.
	void colours() const
	{
		zem::CDynamicPalette& palette = *paletteOf(root);
		setPaletteColor(palette, "Window", 28, 31, 36, 1.0);
		setPaletteColor(palette, "Frame", 64, 70, 82, 1.0);
		setPaletteColor(palette, "FrameOutline", 120, 132, 150, 1.0);
		setPaletteColor(palette, "Knob", 150, 156, 168, 1.0);
		setPaletteColor(palette, "KnobOutline", 30, 32, 36, 1.0);
		setPaletteColor(palette, "KnobAccent", 240, 150, 40, 1.0);
		setPaletteColor(palette, "KnobPointer", 250, 250, 250, 1.0);
		setPaletteColor(palette, "Button", 96, 104, 120, 1.0);
		setPaletteColor(palette, "ButtonOutline", 20, 22, 26, 1.0);
		setPaletteColor(palette, "ButtonAccent", 90, 200, 240, 1.0);
		setPaletteColor(palette, "ButtonPointer", 250, 250, 250, 1.0);
		setPaletteColor(palette, "Curve", 90, 200, 240, 1.0);
	}

	// Logical units (the areas scale them by 2).
	void arrange()
	{
		colours();
		placeView(view("back"), 0, 0, kWidth, kHeight);
		const int parts[4] = {0, 1, 10 + 40, 3};
		for (int p = 0; p < kPanels; ++p)
		{
			const std::string panel = "panel" + std::to_string(p);
			// Panels start at x = 8, 204 and 400: 188 wide with gaps of 8. The last ends at 588,
			// inside the width of 598.
			placeView(view(panel), 8 + p * 196, 8, 188, 280);
			view(panel)->imageSet = &m_frame;
			for (int k = 0; k < 2; ++k)
			{
				const std::string knob = panel + ".knob" + std::to_string(k);
				placeView(view(knob), 20 + k * 84, 20, 64, 64);
				int i = 0;
				for (const char* part : {"static", "teeth", "pointer", "light"})
				{
					auto* image = dynamic_cast<CTestImageView*>(view(knob + "." + part));
					placeView(image, 0, 0, 64, 64);
					image->imageSet = &m_knob;
					// Pointers advance 40 images per step of p + k, from 0 up to 120 for the last
					// knob, so that the knobs show different positions. The std::string makes this
					// compare text, not addresses.
					image->imageIndex = part == std::string("pointer") ? 40 * (p + k) : parts[i];
					++i;
				}
			}
			for (int b = 0; b < 3; ++b)
			{
				auto* button = dynamic_cast<CTestImageView*>(view(panel + ".button" + std::to_string(b)));
				placeView(button, 20 + b * 52, 110, 32, 20);
				button->imageSet = &m_button;
				// Numbers the buttons across the panels and wraps after 8: the last panel gets
				// images 6, 7 and 0.
				button->imageIndex = (b + p * 3) % 8;
			}
		}
		// Relative to its panel: it starts 20 units below the buttons, which end at 130, and ends
		// at 260 of 280.
		placeView(view("panel2.curve"), 12, 150, 164, 110);
	}

	zem::CImageSet m_frame;
	zem::CImageSet m_button;
	zem::CImageSet m_knob;
};

} // namespace zem_test

#pragma once

// A view tree for the frame, caption and picture tests: the text tests' shared tree with an
// image set of frame pieces of known sizes ("shared::is.frame"), a font ("shared::font.test"),
// and named palette colours, painted headless at a scale.
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "UI/CColorSlotTable.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "support/PaletteColors.h"
#include "support/TextWrapperSupport.h"
#include "support/ViewPaintHarness.h"
#include "Core/CResourceReader.h"
#include "KespCompressor/CStaticInit.h"
#include "support/ErrorText.h"
#include "support/ViewTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// A solid image of one layer in colour slot `slot`; offsetY places a glyph's top against the
// baseline.
inline zem::CImage* makeSolidLayerImage(int width, int height, int offsetY, double advance, int slot = 0)
{
	std::vector<std::uint8_t> source(static_cast<std::size_t>(width) * height, 255);
	auto* layer = zem::zemNew<zem::CImageLayer>();
	layer->init(slot, 1.0, width, height, 0, offsetY, 0, 0, 0, advance, 1, -1, source.data(), 8);
	layer->encodePixels(source.data(), 8);
	auto* image = zem::zemNew<zem::CImage>();
	image->layers.add(layer);
	return image;
}

// Frame pieces by image index: corners 6 and 4 are 10 wide, 7 and 5 are 6 wide, all four 4
// high; edges 3 and 0 are 2 × 4, 1 is 10 × 2, 2 is 6 × 2; the texture 8 is 4 × 4. Range "" at
// 0; range "NoFill" at 10 repeats them with image 15 (the fill's) without layers and a 10-wide
// top-right corner 17, so that both sides are 10 wide; range "Big" at 20 holds a 40 × 30 image.
inline zem::CImageSet* makeFramePieceSet()
{
	auto* set = zem::zemNew<zem::CImageSet>();
	set->ranges[zem::CString("")] = {0, 8};
	set->ranges[zem::CString("NoFill")] = {10, 18};
	set->ranges[zem::CString("Big")] = {20, 20};
	const int sizes[9][2] = {{2, 4}, {10, 2}, {6, 2}, {2, 4}, {10, 4}, {6, 4}, {10, 4}, {6, 4}, {4, 4}};
	for (int base : {0, 10})
		for (int i = 0; i < 9; ++i)
			set->setImage(base + i, base + i == 15 ? zem::zemNew<zem::CImage>()
												  : makeSolidLayerImage(base + i == 17 ? 10 : sizes[i][0], sizes[i][1], 0, 0.0));
	set->setImage(20, makeSolidLayerImage(40, 30, 0, 0.0));
	return set;
}

// Views below "main" in a window of width × height at a scale. Colours: "Text" white,
// "Shadow" red, "Frame" blue, "Panel" grey.
class CFrameTestWindow
{
public:
	// extraResources, when given, adds to the shared tree before the views load; its text is
	// the error.
	CFrameTestWindow(const std::string& body, double width, double height, double scale = 1.0,
		std::string (*extraResources)(CTextTestTree&) = nullptr)
	{
		registerViewTreeTags();
		addResources();
		if (extraResources != nullptr)
		{
			error = extraResources(tree);
			if (!error.empty())
				return;
		}
		root = loadViewTree("test/frames/tree.xml", "<ui:view name='main'>" + body + "</ui:view>", error);
		if (root == nullptr || !error.empty())
			return;
		zem::CDynamicPalette& palette = *paletteOf(root);
		text = setLinearPaletteColor(palette, "Text", 255, 255, 255);
		shadow = setLinearPaletteColor(palette, "Shadow", 255, 0, 0);
		frame = setLinearPaletteColor(palette, "Frame", 0, 0, 255);
		panel = setLinearPaletteColor(palette, "Panel", 128, 128, 128);
		harness = std::make_unique<CViewPaintHarness>(findIn(root, "main"), 0);
		setScale(scale);
		harness->openWindow(width, height, scale);
		markColoursDirty(findIn(root, "main"));
		settle();
	}
	~CFrameTestWindow()
	{
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	CFrameTestWindow(const CFrameTestWindow&) = delete;
	CFrameTestWindow& operator=(const CFrameTestWindow&) = delete;

	template <typename T = zem::CView>
	T* view(const char* path) const
	{
		return findIn<T>(root, (std::string("main.") + path).c_str());
	}
	void setScale(double scale) { findIn(root, "main")->viewArea()->viewScale()->visualScale = scale; }
	// Layout passes until compact sizes and area updates have run; the first layout error
	// goes to `error`.
	void settle()
	{
		for (int i = 0; i < 4; ++i)
		{
			const std::string text = harness->layout();
			if (error.empty())
				error = text;
		}
	}
	void paint(zem::CLinearBitmap& window)
	{
		settle();
		harness->invalidateAll();
		harness->paint();
		harness->compose(window);
	}
	// The palette's colours came after the views resolved their names.
	static void markColoursDirty(zem::CView* view)
	{
		if (view == nullptr)
			return;
		if (view->getColorSlots() != nullptr)
			view->getColorSlots()->isDirty = true;
		for (int i = 0; i < view->getChildCount(); ++i)
			markColoursDirty(dynamic_cast<zem::CView*>(view->getChild(i)));
	}

	CTextTestTree tree;
	CSharedObjectScope shared;
	zem::CObject* root = nullptr;
	std::string error;
	std::unique_ptr<CViewPaintHarness> harness;
	const zem::CColor* text = nullptr;
	const zem::CColor* shadow = nullptr;
	const zem::CColor* frame = nullptr;
	const zem::CColor* panel = nullptr;

private:
	// "is.frame" and "font.test" (solid 8 × 10 glyphs on a 10-pixel advance; "w" advances 18.5
	// in "font.odd", whose line is 5.6 high).
	void addResources()
	{
		zem::CObject* folder = tree.root->findObject(zem::CString("is"));
		zem::CObject* set = nullptr;
		if (folder != nullptr)
			zem::CErrorChain::logAndRelease(folder->addChild(zem::CString("imageset"), zem::CString("frame"), set));
		if (auto* object = dynamic_cast<zem::CImageSetObject*>(set))
			object->imageSet = makeFramePieceSet();
		zem::CObject* fonts = nullptr;
		zem::CErrorChain::logAndRelease(tree.root->addChild(zem::CString("core:object"), zem::CString("font"), fonts));
		if (fonts == nullptr)
			return;
		for (const char* name : {"test", "odd"})
		{
			zem::CObject* font = nullptr;
			zem::CErrorChain::logAndRelease(fonts->addChild(zem::CString("font"), zem::CString(name), font));
			auto* object = dynamic_cast<zem::CFontObject*>(font);
			if (object == nullptr)
				continue;
			fillTextTestFonts(*object);
			for (zem::CFont* style : object->styles)
			{
				for (int code = 33; code < 127; ++code)
					style->setImage(code, makeSolidLayerImage(8, 10, -8, std::string(name) == "odd" && code == 'w' ? 18.5 : 10.0));
				if (std::string(name) == "odd")
				{
					style->fontAscent = 4.6;
					style->fontDescent = 1.0;
				}
			}
		}
	}
};

// The editor's frame image sets, drawn by the frame tests and benchmarks.
inline const char* const kEditorFrameSets[] = {"popup", "popup2", "framex1", "framex2", "framedecor", "groupcaption",
	"statusbar", "editbox", "instancename", "multichange", "shadow", "shadowhard", "texture", "knob4"};

// Loads the editor's frame image sets ("shared::is.<name>") and its base font
// ("shared::font.base", regular style) into the test tree; "" or the first error.
inline std::string addEditorArt(CTextTestTree& tree)
{
	zem::CResourceReader::registerResources(zem::CStaticInit::applicationSetup().resources);
	zem::CObject* folder = tree.root->findObject(zem::CString("is"));
	zem::CObject* fonts = tree.root->findObject(zem::CString("font"));
	if (folder == nullptr || fonts == nullptr)
		return "no folders";
	for (const char* name : kEditorFrameSets)
	{
		zem::CObject* object = nullptr;
		zem::CErrorChain::logAndRelease(folder->addChild(zem::CString("imageset"), zem::CString(name), object));
		auto* setObject = dynamic_cast<zem::CImageSetObject*>(object);
		if (setObject == nullptr)
			return name;
		setObject->imageSet = zem::zemNew<zem::CImageSet>();
		const std::string text = takeText(
			setObject->imageSet->load(zem::CString((std::string("../../../Gfx/Imagesets/") + name + ".is").c_str())));
		if (!text.empty())
			return text;
	}
	zem::CObject* object = nullptr;
	zem::CErrorChain::logAndRelease(fonts->addChild(zem::CString("font"), zem::CString("base"), object));
	auto* font = dynamic_cast<zem::CFontObject*>(object);
	if (font == nullptr)
		return "no font";
	font->styles.setCount(zem::CFontObject::kStyleCount);
	for (zem::CFont*& style : font->styles)
		style = nullptr;
	font->styles[zem::CFontObject::kRegular] = zem::zemNew<zem::CFont>();
	return takeText(font->styles[zem::CFontObject::kRegular]->load(zem::CString("../../../Gfx/Fonts/base.fnt")));
}

// A pixel as "r,g,b", each channel to the nearest 16th step ("f" for 255).
inline std::string pixelRgb(const zem::CLinearBitmap& bitmap, int x, int y)
{
	const std::uint8_t* p = bitmap.pixelAt(x, y);
	std::string result;
	for (int c = 0; c < 3; ++c)
		result += (c > 0 ? "," : "") + std::string(1, "0123456789abcdef"[(p[c] + 8) / 17]);
	return result;
}

} // namespace zem_test

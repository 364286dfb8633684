#pragma once

#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/CTextWrapperOwner.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include <vector>

namespace zem_test {

// An image of one layer stored at scale 1, so that its sizes are window pixels at scale 1.
inline zem::CImage* makeTextImage(int width, int height, int offsetY, double advance)
{
	auto* layer = zem::zemNew<zem::CImageLayer>();
	layer->init(0, 1.0, width, height, 0, offsetY, 0, 0, 0, advance, 1, 128, nullptr, 8);
	layer->pixels.reset(width * height);
	auto* image = zem::zemNew<zem::CImage>();
	image->layers.add(layer);
	return image;
}

// A glyph image of full coverage, so that drawn text shows; offsetY places its top relative
// to the baseline (glyphs of the synthetic font fill the line from -8 to 2).
inline zem::CImage* makeSolidTextImage(int width, int height, int offsetY, double advance)
{
	std::vector<std::uint8_t> source(static_cast<std::size_t>(width) * height, 255);
	auto* layer = zem::zemNew<zem::CImageLayer>();
	layer->init(0, 1.0, width, height, 0, offsetY, 0, 0, 0, advance, 1, 128, source.data(), 8);
	layer->encodePixels(source.data(), 8);
	auto* image = zem::zemNew<zem::CImage>();
	image->layers.add(layer);
	return image;
}

// The synthetic font of the text tests, one CFont per style: every printable ASCII code and
// the replacement glyph 164 advance 10; ascent 8, descent 2, height 10.
inline void fillTextTestFonts(zem::CFontObject& fonts)
{
	fonts.styles.setCount(zem::CFontObject::kStyleCount);
	for (int style = 0; style < zem::CFontObject::kStyleCount; ++style)
	{
		auto* font = zem::zemNew<zem::CFont>();
		for (int code = 32; code < 127; ++code)
			font->setImage(code, makeTextImage(code == 32 ? 0 : 8, code == 32 ? 0 : 10, 0, 10.0));
		font->setImage(zem::CFont::kReplacementGlyph, makeTextImage(8, 10, 0, 10.0));
		font->fontAscent = 8.0;
		font->fontDescent = 2.0;
		font->fontHeight = 10.0;
		fonts.styles[style] = font;
	}
}

// "is.button" for the markup: the rule "HR" (64 × 2, 3 below its top), "Color" (a 16 × 16
// swatch, taller than a text line), "Empty" (an image without layers); image 0 is the
// fall-back of unknown names.
inline zem::CImageSet* makeTextTestButtonSet()
{
	auto* button = zem::zemNew<zem::CImageSet>();
	button->ranges[zem::CString("")] = {0, 0};
	button->ranges[zem::CString("HR")] = {1, 1};
	button->ranges[zem::CString("Color")] = {2, 2};
	button->ranges[zem::CString("Empty")] = {3, 3};
	button->setImage(0, makeTextImage(6, 6, 0, 0.0));
	button->setImage(1, makeTextImage(64, 2, 3, 0.0));
	button->setImage(2, makeTextImage(16, 16, 0, 0.0));
	button->setImage(3, zem::zemNew<zem::CImage>());
	return button;
}

// The shared tree of the text tests while it lives: "is.button" and "plain", an object that is
// not an image set. Built by hand (no XML), so that the fuzz entry can use it too.
class CTextTestTree
{
public:
	CTextTestTree()
	{
		if (zem::CClassRegistry::findCreator(zem::CString("imageset")) == nullptr)
			zem::CCreatorTables::registerAll();
		root = zem::zemNew<zem::CObject>();
		root->initRoot();
		zem::CObject* folder = nullptr;
		zem::CObject* set = nullptr;
		zem::CObject* plain = nullptr;
		zem::CErrorChain::logAndRelease(root->addChild(zem::CString("core:object"), zem::CString("is"), folder));
		if (folder != nullptr)
			zem::CErrorChain::logAndRelease(folder->addChild(zem::CString("imageset"), zem::CString("button"), set));
		if (auto* object = dynamic_cast<zem::CImageSetObject*>(set))
			object->imageSet = makeTextTestButtonSet();
		zem::CErrorChain::logAndRelease(root->addChild(zem::CString("core:object"), zem::CString("plain"), plain));
		m_previous = zem::CObject::sharedObject();
		zem::CObject::setSharedObject(root);
	}
	~CTextTestTree()
	{
		zem::CObject::setSharedObject(m_previous);
		root->release();
	}
	CTextTestTree(const CTextTestTree&) = delete;
	CTextTestTree& operator=(const CTextTestTree&) = delete;

	zem::CObject* root = nullptr;

private:
	zem::CObject* m_previous = nullptr;
};

// Records what a wrapper asks of its view.
class CRecordingTextOwner final : public zem::CTextWrapperOwner
{
public:
	double textWindowScale() const override { return scale; }
	void repaintTextRect(const zem::CAreaRect& rect) override { rects.push_back(rect); }
	void repaintTextView() override { ++viewRepaints; }
	void queueTextAreaUpdate() override { ++areaUpdates; }

	double scale = 1.0;
	std::vector<zem::CAreaRect> rects;
	int viewRepaints = 0;
	int areaUpdates = 0;
};

} // namespace zem_test

/*
 * Draws a single image, aligned and optionally cropped or tiled. init() turns the attributes into
 * alignment codes, crop borders and a draw region. handleViewAreaUpdate() then computes imageX and
 * imageY for the current area, and prepareDraw() fills preparedImage. draw() merely uses these
 * stored results, so whatever it needs has to be worked out in the earlier steps.
 */
#include "UI/Controls/CPicture.h"

#include "Core/CErrorChain.h"
#include "UI/CViewArea.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CPicture");

namespace {

// Gives 1 for the edge named by far, 0 for "center" and -1 for anything else, so an empty or
// unknown text means left or top.
std::int32_t pictureAlignment(const CString& text, const char* far)
{
	if (text.equals(far))
		return 1;
	return text.equals("center") ? 0 : -1;
}

} // namespace

CPicture::~CPicture()
{
	alignmentTarget.reset();
}

CErrorChain* CPicture::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	alignH = pictureAlignment(getAttrString("pic-alignment-h"), "right");
	alignV = pictureAlignment(getAttrString("pic-alignment-v"), "bottom");
	alignmentTarget.bind(this, CString(), CString(), this, CString("pic-alignment-target"));
	cropBottom = cropLeft = cropRight = cropTop = 0.0;
	// Only "0" turns cropping off: an absent "crop" crops by nothing into a region of its own.
	const CString& crop = getAttrString("crop");
	isCropping = !crop.equals("0");
	isTilingX = getAttrBool("is-tiling-x");
	isTilingY = getAttrBool("is-tiling-y");
	if (isCropping)
	{
		if (!crop.isEmpty())
			parseBorder(crop, cropLeft, cropTop, cropRight, cropBottom, false, true);
		// Replaces the default region 1, so that alignment and drawing both work inside the
		// cropped band.
		pictureRegion = addDrawRegion();
	}
	return nullptr;
}

CErrorChain* CPicture::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A total width of 100 with borders of 10 left and 20 right gives a band from 10, 70 wide. It
	// must be set before the alignment below, which refers to pictureRegion.
	if (isCropping)
		setDrawRegion(pictureRegion, cropLeft, cropTop, total.width - (cropLeft + cropRight),
			total.height - (cropTop + cropBottom));
	CView* target = alignmentTarget.get();
	if (target == nullptr)
	{
		getAlignedImageCoords(0, true, alignH, alignV, pictureRegion, imageX, imageY);
		return nullptr;
	}
	// The target has no region of the picture's own index: a cropping picture aligns in the
	// target's clipped area instead.
	const std::int32_t region = pictureRegion < target->drawRegionCount() && !isCropping ? pictureRegion : 1;
	// The target works out the coordinates, but they are stored here and used by this picture's
	// own draw().
	target->getAlignedImageCoords(0, true, alignH, alignV, region, imageX, imageY);
	return nullptr;
}

CErrorChain* CPicture::updateCompactSize()
{
	double width = 0.0;
	double height = 0.0;
	getImageSize(0, true, false, width, height);
	if (CErrorChain* error = setAttrDouble(CString("compact-width"), width, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setAttrDouble(CString("compact-height"), height, true), getFullName());
}

bool CPicture::prepareDraw()
{
	prepareImage(preparedImage, 0, true, false, nullptr, 1.0);
	return true;
}

void CPicture::draw(CSector& sector)
{
	drawImage(sector, preparedImage, imageX, imageY, pictureRegion, isTilingX, isTilingY);
}

} // namespace zem

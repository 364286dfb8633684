#pragma once

#include "Core/CTarget.h"
#include "UI/CPreparedImage.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

// Shows the first image of its image set (at the image-set range): aligned in the view or in a
// cropped band of it ("crop", border syntax), tiled across it ("is-tiling-x", "is-tiling-y"), or
// aligned on the image of another view ("pic-alignment-target"). Textures, glyphs, scroll-bar
// tracks. Attributes are read once at init. Main thread; draw runs on the render threads and
// only reads what the area update and prepareDraw left.
class CPicture : public CView
{
public:
	CPicture() = default;
	~CPicture() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	[[nodiscard]] CErrorChain* updateCompactSize() override;
	bool prepareDraw() override;
	void draw(CSector& sector) override;

	std::int32_t getImageX() const { return imageX; }
	std::int32_t getImageY() const { return imageY; }
	std::int32_t getPictureRegion() const { return pictureRegion; }

	std::int32_t imageX = 0;
	std::int32_t imageY = 0;
	CTarget<CView*> alignmentTarget;
	std::int32_t alignH = -1;
	std::int32_t alignV = -1;
	double cropBottom = 0.0;
	double cropLeft = 0.0;
	double cropRight = 0.0;
	double cropTop = 0.0;
	CPreparedImage preparedImage;
	bool isCropping = false;
	bool isTilingX = false;
	bool isTilingY = false;
	// 1 (the view's clip) without cropping, else a region of the picture's own.
	std::int32_t pictureRegion = 1;
};

} // namespace zem

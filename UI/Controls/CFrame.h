#pragma once

#include "Core/CTarget.h"
#include "UI/CPreparedImage.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CColor;

// A framed panel: the view's rectangle drawn as a nine-slice frame cut from its image set (four
// corners, four edges), the centre filled with a colour or tiled with a texture, and a gap in
// the top edge around the caption view named by "path-caption". Without borders it is a plain
// rectangle in the fill colour. Tags "ui:frame-base" and "ui:shadow"; the base of buttons,
// frame bands and other framed controls. Attributes are read once at init. Main thread but draw
// and getOpaqueCoverage, which run on the render threads and only read what prepareDraw left.
class CFrame : public CView
{
public:
	// Pieces by column (0 left, 1 centre, 2 right, 3 the right part of a top edge split by a
	// caption) and row (0 top, 1 middle, 2 bottom).
	static constexpr int kColumns = 4;
	static constexpr int kRows = 3;
	// The image-set image of each piece, before the image-set range; -1 where there is none.
	static constexpr std::int32_t kPieceImage[kColumns][kRows] = {{6, 1, 4}, {3, 8, 0}, {7, 2, 5}, {3, -1, -1}};
	// The image whose first layer carries the fill colour.
	static constexpr std::int32_t kFillImage = 5;

	CFrame() = default;
	~CFrame() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	bool prepareDraw() override;
	void draw(CSector& sector) override;
	double getOpaqueCoverage() const override { return isOpaque ? 1.0 : 0.0; }

	// The caption's title changed: the top edge opens anew at the next draw.
	[[nodiscard]] virtual CErrorChain* onCaptionChanged(); ZEM_HANDLER_LINE(onCaptionChanged)

	// Main thread: the piece regions (window pixels at the visual scale) and the pieces' image
	// positions; prepareDraw runs both after a layout or caption change only.
	virtual void computeBorderLayout();
	virtual void alignBorderImages();

	// Whether the piece is drawn at all, by the frame's flags.
	bool isPieceDrawn(int column, int row) const;
	std::int32_t pieceRegion(int column, int row) const { return pieceRegions[column][row]; }
	// Counts piece layouts, so that a repaint can be shown to recompute nothing.
	std::int32_t layoutCount = 0;

	// Replaces the first-layer colour of every piece; derived frames set it.
	const CColor* bandColor = nullptr;
	CTarget<CView*> captionTarget;
	const CColor* fillColor = nullptr;
	std::uint32_t fillShade = 0;
	CPreparedImage pieceImages[kColumns][kRows];
	std::int32_t pieceRegions[kColumns][kRows] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
	std::int32_t pieceX[kColumns][kRows] = {};
	std::int32_t pieceY[kColumns][kRows] = {};
	bool hasBorders = false;
	bool hasCenter = false;
	bool hasCornersOnly = false;
	bool isFixedFrame = false;
	bool isLaidOut = false;
	bool isIgnoreColorOpacity = false;
	bool isTexturedBackground = false;
	bool needsLayout = true;
	std::int32_t texturedBackgroundOffsetX = 0;
	bool isOpaque = false;

private:
	bool isBordered() const { return hasBorders || hasCornersOnly; }
	void applySecondLayerColor();
	void resolveFill();
	// The larger scaled width or height of two piece images, whole pixels.
	double pieceExtent(std::int32_t first, std::int32_t second, bool width) const;
	void placeTopEdge(double x, double y, double w, double h);
};

} // namespace zem

#pragma once

#include "UI/CCaptionText.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

// The editor's text label: one line in a bitmap font (with inline images and an optional
// outline in "shadow-color"), aligned in the view and sized to its text where "width" or
// "height" is "compact"; a text wider than its place is cut with "..." as text views cut theirs.
// A frame naming it by "path-caption" opens its top edge around it and
// hears "title-changed". Main thread; draw runs on the render threads and only blits the glyphs
// prepareDraw placed.
class CCaption : public CView
{
public:
	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	[[nodiscard]] CErrorChain* updateCompactSize() override;
	bool prepareDraw() override;
	void draw(CSector& sector) override;

	// 1 right (bottom), 0 centred, -1 left (top): any other text selects -1, as does none.
	std::int32_t getTextAlignment() const { return captionText.alignH; }
	std::int32_t getTextAlignmentV() const { return captionText.alignV; }
	// The text's size in window pixels with the current font; fine keeps the last advance to
	// 1/1000 pixel. 0 × 0 without a font or text.
	void measureText(double& width, double& height, bool fine) const { captionText.measure(width, height, fine); }
	const CCaptionText& getCaptionText() const { return captionText; }

	[[nodiscard]] virtual CErrorChain* attrFontName(CAttrValue& value); ZEM_HANDLER_LINE(attrFontName)
	[[nodiscard]] virtual CErrorChain* attrTextAlignment(CAttrValue& value); ZEM_HANDLER_LINE(attrTextAlignment)
	[[nodiscard]] virtual CErrorChain* attrTextAlignmentV(CAttrValue& value); ZEM_HANDLER_LINE(attrTextAlignmentV)
	[[nodiscard]] virtual CErrorChain* attrTextColor(CAttrValue& value); ZEM_HANDLER_LINE(attrTextColor)
	[[nodiscard]] virtual CErrorChain* attrTitle(CAttrValue& value); ZEM_HANDLER_LINE(attrTitle)

private:
	CCaptionText captionText;
	// Measured at the scale the text was last measured for; 0 before the first area update.
	double measuredScale = 0.0;
};

} // namespace zem

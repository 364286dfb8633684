#pragma once

#include "UI/ColorArithmetic.h"
#include "UI/Controls/CFrame.h"

namespace zem {

// A frame whose "color" may be a literal "#rrggbb" besides a palette name: the literal is
// normalised to one luminance, turned by the hue of the palette colour named by
// "colorized-bands-color-modifier" (which gives saturation and value) and drawn at
// "color-opacity" over the border pieces and the centre. A palette name draws as a plain frame.
// Tag "ui:frame-band". Main thread; draw is the frame's.
class CFrameBand : public CFrame
{
public:
	CFrameBand() = default;
	~CFrameBand() override;

	[[nodiscard]] CErrorChain* initChilds() override;
	[[nodiscard]] CErrorChain* attrColor(CAttrValue& value) override;
	bool prepareDraw() override;

	// "color-opacity" and the modifier; initChilds runs it, tests again once the palette is set.
	void readSettings();
	// "#" and up to six hexadecimal digits as 0xRRGGBB; -1 (white) when they do not read.
	static std::int32_t parseHexColor(const CString& value);

	// Null while the colour is a palette name.
	CColorRampCache* bandRecord = nullptr;
	double colorOpacity = 0.0;
	const CColor* colorModifier = nullptr;
	// The literal colour the record was last built from.
	std::int32_t bandValue = -1;

private:
	void applyBandColor();
	void freeBandRecord();
};

} // namespace zem

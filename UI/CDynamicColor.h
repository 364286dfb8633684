#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CDynamicColorData;
class CDynamicPalette;

// One named colour of the editor's palette (tag "ui:dynamic-color", a child or grandchild of
// the palette): a base tone, optional gradient tones and the adjustments brightness, contrast,
// opacity and hover brightness, from which it computes its record's ramps. Attribute changes
// recompute it once it is ready; the palette decides when that is. Main thread.
class CDynamicColor : public CObject
{
public:
	CDynamicColor() = default;

	[[nodiscard]] CErrorChain* init() override;
	// "brightness", "contrast", "opacity", "tone", "tone2", "tone3": recompute when ready.
	[[nodiscard]] virtual CErrorChain* attrColorComponent(CAttrValue& value);
	// "hover-brightness": recompute when ready and hoverable.
	[[nodiscard]] virtual CErrorChain* attrHoverBrightness(CAttrValue& value);
	// Rebuilds the record from the current attributes and tells the palette when it changed.
	[[nodiscard]] CErrorChain* updateColor();

	// "454545" (either case) to 0x454545; empty or malformed text gives -1 (unset).
	static std::int32_t parseTone(const CString& text);
	// Six lower-case hex digits; empty for an unset tone.
	static CString formatTone(std::int32_t tone);
	// Any of brightness, contrast, opacity or tone may be edited.
	bool isEditable() const
	{
		return isBrightnessEditable || isContrastEditable || isOpacityEditable || isToneEditable;
	}

	// Owned by the palette; null for a colour that shows its parent's data.
	CDynamicColorData* record = nullptr;
	CString name;
	CString hoverName;
	CString copyDefaultFrom;
	double editableBrightnessMin = 0.0;
	double editableBrightnessMax = 0.0;
	CDynamicPalette* palette = nullptr;
	bool isReady = false;
	bool isCopyParentColor = false;
	bool isBrightnessEditable = false;
	bool isContrastEditable = false;
	bool isEnabledEditable = false;
	bool isOpacityEditable = false;
	bool isToneEditable = false;
	bool isBrightnessPositive = false;
	bool isTouchedByParam = false;
	double initialBrightness = 0.0;
	double initialContrast = 0.0;
	double initialOpacity = 0.0;
	std::int32_t initialTone = -1;
	std::int32_t initialTone2 = -1;
	std::int32_t initialTone3 = -1;

private:
	[[nodiscard]] CErrorChain* parseEditableFeatures(const CString& letters);
	void makeHoverName();
};

} // namespace zem

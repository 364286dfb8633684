/*
 * Turns the attributes of one palette colour into the arguments for its ramp record. init() reads
 * and checks the attributes, keeps the starting values for later resets, fetches the record from
 * the palette and registers the colour there. Attribute handlers do nothing until the palette sets
 * isReady; after that each change goes through updateColor() to the record, and the palette hears
 * of it only if the record really changed.
 */
#include "UI/CDynamicColor.h"

#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"

#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("UI/CDynamicColor");

std::int32_t CDynamicColor::parseTone(const CString& text)
{
	// The "$" makes toInt() read the digits as hexadecimal; its fallback of -1 equals kUnsetTone.
	return (CString("$") + text).toInt(-1);
}

CString CDynamicColor::formatTone(std::int32_t tone)
{
	if (tone == CDynamicColorData::kUnsetTone)
		return CString();
	// Six digits and the terminator fit in eight bytes, because each mask limits its part to two
	// digits.
	char digits[8];
	std::snprintf(digits, sizeof digits, "%02x%02x%02x", (tone >> 16) & 0xFF, (tone >> 8) & 0xFF, tone & 0xFF);
	return CString(digits);
}

CErrorChain* CDynamicColor::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectByAttr(CString("palette"), palette, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	copyDefaultFrom = getAttrString("copy-default-from");
	isReady = false;
	isCopyParentColor = getAttrBool("is-copy-parent-color");
	auto* parentColor = dynamic_cast<CDynamicColor*>(getParent());
	if (isCopyParentColor && parentColor == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CDynamicColor_init_NoParentColor Parent dynamic color not found.");
	initialBrightness = getAttrDouble("brightness");
	initialContrast = getAttrDouble("contrast");
	initialOpacity = getAttrDouble("opacity");
	initialTone = parseTone(getAttrString("tone"));
	initialTone2 = parseTone(getAttrString("tone2"));
	initialTone3 = parseTone(getAttrString("tone3"));
	// Cleared first, since parseEditableFeatures() touches only the flags its letters name.
	isBrightnessEditable = isContrastEditable = isEnabledEditable = isOpacityEditable = isToneEditable = false;
	isBrightnessPositive = false;
	if (CErrorChain* error = parseEditableFeatures(getAttrString("editable-features")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	editableBrightnessMin = getAttrDouble("editable-brightness-min");
	editableBrightnessMax = getAttrDouble("editable-brightness-max");
	// Has to run before the record is fetched and the colour registered: both use the name set
	// here.
	makeHoverName();
	if (!isCopyParentColor)
	{
		const std::int32_t size = getAttrInt("gradient-size");
		if (size < 1)
			return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CDynamicColor_init_BadGradientSize Gradient size not defined.");
		record = palette->getOrCreateRecord(name, size, getAttrBool("is-hoverable"));
	}
	// A colour that copies its parent registers the parent under its own name, so a lookup of that
	// name ends at the parent's data.
	palette->registerColor(isCopyParentColor ? parentColor : this, name, hoverName);
	return nullptr;
}

// A sign holds for all letters after it, and the text starts as if with "+": "bc-t" turns
// brightness and contrast on and tone off.
CErrorChain* CDynamicColor::parseEditableFeatures(const CString& letters)
{
	bool on = true;
	for (int i = 0; i < letters.length(); ++i)
	{
		switch (letters.charAt(i))
		{
		case '+': on = true; break;
		case '-': on = false; break;
		case 'b': isBrightnessEditable = on; break;
		case 'c': isContrastEditable = on; break;
		case 'e': isEnabledEditable = on; break;
		case 'o': isOpacityEditable = on; break;
		case 't': isToneEditable = on; break;
		default:
			return ZEM_ERROR(nullptr, "@zemstr_CDynamicColor_init_BadEditableFeatures Invalid characters in editable-features attribute.");
		}
	}
	return nullptr;
}

// The underscore is added only when the name has none yet: "Knob" gives "Knob_Hover", "Knob_Light"
// gives "Knob_LightHover".
void CDynamicColor::makeHoverName()
{
	name = getShortName();
	CStringList pieces;
	name.split(pieces, '_', true, true);
	hoverName = name;
	hoverName += pieces.count() == 1 ? "_Hover" : "Hover";
}

CErrorChain* CDynamicColor::attrColorComponent(CAttrValue& /*value*/)
{
	// The palette can thus set several attributes in a row and pay for one rebuild, when it sets
	// isReady and calls updateColor() itself.
	if (!isReady)
		return nullptr;
	return ZEM_PASS_UP_OBJ(updateColor(), getFullName());
}

CErrorChain* CDynamicColor::attrHoverBrightness(CAttrValue& /*value*/)
{
	if (!isReady || !getAttrBool("is-hoverable"))
		return nullptr;
	return ZEM_PASS_UP_OBJ(updateColor(), getFullName());
}

CErrorChain* CDynamicColor::updateColor()
{
	const double brightness = getAttrDouble("brightness");
	// Set before the early return, so that it also follows the attribute in a colour without a
	// record.
	isBrightnessPositive = brightness > 0.0;
	if (isCopyParentColor || record == nullptr)
		return nullptr;
	const bool changed = record->update(parseTone(getAttrString("tone")), parseTone(getAttrString("tone2")),
		parseTone(getAttrString("tone3")), brightness, getAttrDouble("contrast"), getAttrDouble("opacity"),
		getAttrDouble("hover-brightness"));
	if (!changed || palette == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(palette->onColorChanged(), getFullName());
}

} // namespace zem

#include "UI/CDynamicPalette.h"

#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CDynamicPalette::CDynamicPalette()
{
	fallbackColor.buildRamp(255, 0, 255, 0.5, 1.0, 0.0);
}

CDynamicPalette::~CDynamicPalette()
{
	for (auto& entry : m_colors)
		zemDelete(entry.value);
}

const CColor* CDynamicPalette::findColor(const CString& name, double /*phase*/) const
{
	CColor* const* found = m_colors.findValue(name);
	return found != nullptr ? *found : nullptr;
}

CColor* CDynamicPalette::colorEntry(const CString& name)
{
	CColor*& colour = m_colors.findOrInsert(name)->value;
	if (colour == nullptr)
		colour = zemNew<CColor>();
	return colour;
}

CColor* CDynamicPalette::setColor(const CString& name, int red, int green, int blue, double opacity)
{
	CColor* colour = colorEntry(name);
	colour->buildRamp(red, green, blue, 0.5, opacity, 0.0);
	return colour;
}

CColor* CDynamicPalette::setLinearColor(const CString& name, int red, int green, int blue)
{
	CColor* colour = colorEntry(name);
	colour->buildLinearRamp(red, green, blue);
	return colour;
}

CErrorChain* CDynamicPalette::notifyUpdated()
{
	return CErrorChain::passUp(raiseEvent(CString("dynamic-palette-updated"), false), "UI/CDynamicPalette", __LINE__);
}

} // namespace zem

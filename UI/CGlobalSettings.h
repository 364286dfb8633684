#pragma once

#include "Core/CObject.h"

#include <cmath>
#include <cstdint>

namespace zem {

class CGlobalSettings : public CObject
{
public:
	double getDragPrecision() const { return m_dragPrecision; }
	std::int32_t getFramesPerSecond() const { return m_framesPerSecond; }
	bool isCurveDragAddsPoints() const { return m_isCurveDragAddsPoints; }
	bool isEqAutoClick() const { return m_isEqAutoClick; }
	bool isMouseWheelOnLists() const { return m_isMouseWheelOnLists; }
	double getMouseWheelPrecision() const { return m_mouseWheelPrecision; }
	std::int32_t getRadialKnobMode() const { return m_radialKnobMode; }
	double getShiftKeyPrecision() const { return m_shiftKeyPrecision; }
	bool getShowKnobLabels() const { return m_showKnobLabels; }
	bool getShowPresetSelector() const { return m_showPresetSelector; }
	bool getShowVirtualKeyboard() const { return m_showVirtualKeyboard; }
	bool getTabletMode() const { return m_tabletMode; }

	// The setting p (0 … 1) becomes the factor that dragging multiplies movement by:
	// 0.05 · 50^(−p), from 0.05 at 0 to 0.001 at 1. Not clamped.
	[[nodiscard]] virtual CErrorChain* attrDragPrecision(CAttrValue& value)
	{
		m_dragPrecision = std::exp(-3.912023005428146 * value.getDouble() - 2.995732273553991);
		return nullptr;
	}
	// A stored rate that is no number or not above 0 (a damaged settings file) would freeze
	// the editor: the default rate stands in for it.
	[[nodiscard]] virtual CErrorChain* attrFramesPerSecond(CAttrValue& value)
	{
		m_framesPerSecond = sanitisedFramesPerSecond(value);
		return nullptr;
	}
	static constexpr std::int32_t kDefaultFramesPerSecond = 40;
	static std::int32_t sanitisedFramesPerSecond(CAttrValue& value)
	{
		bool ok = false;
		const std::int32_t rate = value.getInt(&ok);
		return ok && rate > 0 ? rate : kDefaultFramesPerSecond;
	}
	[[nodiscard]] virtual CErrorChain* attrIsCurveDragAddsPoints(CAttrValue& value)
	{
		m_isCurveDragAddsPoints = value.getBool();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrIsEqAutoClick(CAttrValue& value)
	{
		m_isEqAutoClick = value.getBool();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrIsMouseWheelOnLists(CAttrValue& value)
	{
		m_isMouseWheelOnLists = value.getBool();
		return nullptr;
	}
	// The setting p (0 … 1) becomes the step factor of wheel turns: 0.2 · 40^(−p), from 0.2
	// at 0 to 0.005 at 1. Not clamped.
	[[nodiscard]] virtual CErrorChain* attrMouseWheelPrecision(CAttrValue& value)
	{
		m_mouseWheelPrecision = std::exp(-3.6888794541139363 * value.getDouble() - 1.6094379124341003);
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrRadialKnobMode(CAttrValue& value)
	{
		m_radialKnobMode = value.getInt();
		return nullptr;
	}
	// The setting p (0 … 1) becomes the factor that fine dragging multiplies movement by:
	// 1 / (1.5 · (20/3)^p), from 1/1.5 at 0 to 1/10 at 1.
	[[nodiscard]] virtual CErrorChain* attrShiftKeyPrecision(CAttrValue& value)
	{
		m_shiftKeyPrecision = 1.0 / std::exp(1.8971199848858813 * value.getDouble() + 0.4054651081081644);
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrShowKnobLabels(CAttrValue& value)
	{
		m_showKnobLabels = value.getBool();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrShowPresetSelector(CAttrValue& value)
	{
		m_showPresetSelector = value.getBool();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrShowVirtualKeyboard(CAttrValue& value)
	{
		m_showVirtualKeyboard = value.getBool();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrTabletMode(CAttrValue& value)
	{
		m_tabletMode = value.getBool();
		return nullptr;
	}

private:
	// Every setting starts defined, so that an element may leave any of them out.
	double m_dragPrecision = 0.0;
	std::int32_t m_framesPerSecond = 0;
	bool m_isCurveDragAddsPoints = true;
	bool m_isEqAutoClick = false;
	bool m_isMouseWheelOnLists = false;
	double m_mouseWheelPrecision = 0.0;
	std::int32_t m_radialKnobMode = 0;
	double m_shiftKeyPrecision = 0.0;
	bool m_showKnobLabels = true;
	bool m_showPresetSelector = false;
	bool m_showVirtualKeyboard = true;
	bool m_tabletMode = false;
};

} // namespace zem

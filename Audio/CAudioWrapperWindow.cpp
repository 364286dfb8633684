// The editor's size: the "main-window-size" units times the user's "ui-scale", never below the
// project's minimum.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CNumberRounding.h"
#include "Core/CObject.h"

#include <algorithm>
#include <cmath>

namespace zem {

namespace {

// Halves away from zero.
std::int32_t pixels(double units, double scale)
{
	const double value = units * scale;
	return static_cast<std::int32_t>(value >= 0.0 ? std::floor(value + 0.5) : -std::floor(0.5 - value));
}

// The scale must be finite and above zero; a missing scope, text that is no number, or a value
// such as "0" or "-2" yields 1.0, which lets setWindowSize() divide by it.
double readUiScale()
{
	CAppData* local = CAppData::getLocalScope();
	if (local == nullptr)
		return 1.0;
	bool ok = false;
	const double scale = loadAppDataString(*local, CString("ui-scale"), CString("1.0")).toDouble(&ok);
	return ok && std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

} // namespace

// The result of computeWindowSize() is ignored here because it fills both sizes even without a
// parameter, from 400 x 300 units.
void CAudioWrapper::readMinWindowSize()
{
	m_uiScale = readUiScale();
	computeWindowSize(m_uiScale, m_windowWidth, m_windowHeight);
}

// Tries the parameter's first row, then its default elements, then 400 x 300 units. Width and
// height are written in each case; the return value only tells whether the parameter supplied
// them. With units 500 x 200, a minimum of 400 x 300 and a scale of 1.5 the size is 750 x 450: the
// height of 300 is raised to the scaled minimum.
bool CAudioWrapper::computeWindowSize(double scale, std::int32_t& width, std::int32_t& height) const
{
	double w = 400.0;
	double h = 300.0;
	bool hasValues = false;
	if (m_windowSizeParam != nullptr)
	{
		// The lock spans the reads through the pointers into the parameter's storage, so the
		// values are copied to w and h before it goes.
		CAudioParamLock lock(m_windowSizeParam, nullptr);
		const CAudioParamStorage& values = m_windowSizeParam->currentValues;
		const std::int32_t length = values.getGroupLength(0);
		const double* row = values.getGroupValues(0);
		const double* first = values.defaultElementAt(0);
		// A lone default element serves as both width and height.
		const double* second = values.getDefaultElementCount() > 1 ? values.defaultElementAt(1) : first;
		if (length > 0 || first != nullptr)
		{
			hasValues = true;
			w = length > 0 ? row[0] : *first;
			h = length > 1 ? row[1] : (second != nullptr ? *second : w);
		}
	}
	width = pixels(w, scale);
	height = pixels(h, scale);
	const std::int32_t minWidth = m_project != nullptr ? m_project->getAttrInt("min-window-width") : 0;
	const std::int32_t minHeight = m_project != nullptr ? m_project->getAttrInt("min-window-height") : 0;
	// The minimum counts only when both of its sides are positive; one side alone is ignored.
	if (minWidth > 0 && minHeight > 0)
	{
		width = std::max(width, pixels(minWidth, scale));
		height = std::max(height, pixels(minHeight, scale));
	}
	return hasValues;
}

// False means that resizing is off, that the parameter has no values, or that the resize request
// failed; an unchanged size is a success and asks for nothing.
bool CAudioWrapper::updateWindowSizeLimits()
{
	if (!m_useWindowResizing)
		return false;
	std::int32_t width = 0;
	std::int32_t height = 0;
	if (!computeWindowSize(m_uiScale, width, height))
		return false;
	if (width == m_windowWidth && height == m_windowHeight)
		return true;
	// Stored before the request, so that the members already hold the new size while it runs.
	m_windowWidth = width;
	m_windowHeight = height;
	return isConnected() ? requestEditorResize() : true;
}

// Converts pixels back to whole units before storing them: at a scale of 1.5, 750 pixels become
// 500 units and 751 become 501. The minimum is not applied here but in computeWindowSize().
void CAudioWrapper::setWindowSize(std::int32_t width, std::int32_t height)
{
	if (!m_useWindowResizing || m_windowSizeParam == nullptr)
		return;
	CAudioParamLock lock(m_windowSizeParam, nullptr);
	const CAudioParamStorage& values = m_windowSizeParam->currentValues;
	// The block below carries plain doubles, one per element, so a parameter of another format is
	// left alone.
	if (!values.isFormatSet || values.dataType != kParamDataReal || values.elementSize != 1)
		return;
	const double units[2] = {double(pixels(width, 1.0 / m_uiScale)), double(pixels(height, 1.0 / m_uiScale))};
	CAudioParamValueBlock block;
	values.setBlockFormat(block);
	block.group = 0;
	block.elementCount = 2;
	block.values = units;
	m_windowSizeParam->setValues(block, &lock, CAudioParamApplyContext{});
}

// On false the outputs keep what the caller put in them.
bool CAudioWrapper::getMinWindowSize(std::int32_t& width, std::int32_t& height) const
{
	const std::int32_t minWidth = m_project != nullptr ? m_project->getAttrInt("min-window-width") : 0;
	const std::int32_t minHeight = m_project != nullptr ? m_project->getAttrInt("min-window-height") : 0;
	if (minWidth <= 0 || minHeight <= 0)
		return false;
	width = pixels(minWidth, m_uiScale);
	height = pixels(minHeight, m_uiScale);
	return true;
}

} // namespace zem

/*
 * Maps values to positions along a range and back, and keeps the ends of that range current. The
 * ends are written on two paths, by the attribute handlers through setField and by the UI
 * parameters through updateRange, and both raise the update event only after isChanged sees a
 * difference. A parameter has to be registered before its activation counts, because setActivity
 * knows it by the stored pointer.
 */
#include "UI/CMinMax.h"

#include "Core/CErrorChain.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

#include <algorithm>
#include <cmath>

ZEM_ERROR_SOURCE("UI/CMinMax");

namespace zem {

namespace {

constexpr double kChangeEpsilon = 2.2204461e-16;

} // namespace

bool CMinMax::isChanged(double v, double w)
{
	// The tolerance grows with both magnitudes: for two values near 1000 it is about 4.4e-13. A
	// NaN compares false and so counts as unchanged.
	return std::fabs(v - w) > (std::fabs(v) + std::fabs(w)) * kChangeEpsilon;
}

double CMinMax::normalizedPosition(double value) const
{
	double e = 0.0;
	if (isLog)
	{
		// With ends 20 and 20000, the value 200 gives log(10) / log(1000), a third of the way.
		if (minValue > 0.0 && maxValue > 0.0)
			e = std::log(value / minValue) / std::log(maxValue / minValue);
	}
	else if (std::fabs(maxValue - minValue) > std::fabs(maxValue - minValue) * kChangeEpsilon)
		e = (value - minValue) / (maxValue - minValue);
	const double power = effectivePower();
	// pow of a negative base with a fractional power is NaN, so positions below the minimum become
	// 0 first. A power of 2 moves 0.5 to 0.25.
	if (isWarping(power))
		e = e < 0.0 ? 0.0 : std::pow(e, power);
	return e;
}

double CMinMax::valueAtPosition(double position) const
{
	double u = std::clamp(position, 0.0, 1.0);
	const double power = effectivePower();
	// Undoes the warp before the range is applied: power 2, ends 0 and 10 and position 0.25 give u
	// = 0.5 and the value 5.
	if (isWarping(power))
		u = std::pow(u, 1.0 / power);
	if (!isLog)
		return minValue + u * (maxValue - minValue);
	if (!(minValue > 0.0) || !(maxValue > 0.0))
		return 0.0;
	return std::exp(std::log(maxValue / minValue) * u + std::log(minValue));
}

CErrorChain* CMinMax::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP(error);
	isLog = getAttrBool("is-log");
	return nullptr;
}

CErrorChain* CMinMax::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return error;
	return ZEM_PASS_UP(raiseEvent(CString("min-max-ready"), false));
}

CErrorChain* CMinMax::attrMin(CAttrValue& value)
{
	return setField(minValue, value);
}

CErrorChain* CMinMax::attrMax(CAttrValue& value)
{
	return setField(maxValue, value);
}

CErrorChain* CMinMax::attrScalePower(CAttrValue& value)
{
	return setField(scalePower, value);
}

CErrorChain* CMinMax::setField(double& field, CAttrValue& value)
{
	const double v = value.getDouble();
	if (!isChanged(v, field))
		return nullptr;
	field = v;
	return raiseUpdate();
}

CErrorChain* CMinMax::raiseUpdate()
{
	return ZEM_PASS_UP(raiseEvent(CString("min-max-update"), false));
}

void CMinMax::onRegisterUIParam(CUIParam* uiParam)
{
	const CString name = uiParam->getShortName();
	if (name.equals("ui-param-min"))
		uiParamMin = uiParam;
	else if (name.equals("ui-param-max"))
		uiParamMax = uiParam;
	else if (name.equals("ui-param-param-min-max"))
		uiParamRange = uiParam;
}

void CMinMax::onUIParamActivate(CUIParam* uiParam)
{
	setActivity(uiParam, true);
}

void CMinMax::onUIParamDeactivate(CUIParam* uiParam)
{
	setActivity(uiParam, false);
}

void CMinMax::setActivity(CUIParam* uiParam, bool active)
{
	if (uiParam == nullptr)
		return;
	if (uiParam == uiParamMin)
		isMinActive = active;
	else if (uiParam == uiParamMax)
		isMaxActive = active;
	else if (uiParam == uiParamRange)
		isRangeActive = active;
	else
		return;
	// An activity change comes from the binding, which has no one to hand an error to.
	if (CErrorChain* error = updateRange())
		CErrorChain::logAndRelease(error);
}

CErrorChain* CMinMax::onUIParamChange(CUIParam* /*uiParam*/, std::int32_t /*first*/, std::int32_t /*count*/)
{
	return ZEM_PASS_UP(updateRange());
}

double CMinMax::currentDisplayValue(CUIParam* uiParam)
{
	const double norm = uiParam->getNormValue(0, -1)[0];
	return uiParam->convertNormToDisplayValue(0, norm);
}

CErrorChain* CMinMax::updateRange()
{
	double newMin = 0.0;
	double newMax = 0.0;
	if (uiParamRange != nullptr)
	{
		const CParamBridge* bridge = uiParamRange->getBridge();
		// An inactive range parameter, or one without a bridge, leaves both new ends at 0, so the
		// old range does not linger.
		if (isRangeActive && bridge != nullptr)
		{
			newMin = bridge->convertNormToDisplayValue(0, 0.0);
			newMax = bridge->convertNormToDisplayValue(0, 1.0);
		}
	}
	else
	{
		if (uiParamMin == nullptr || uiParamMax == nullptr)
			return nullptr;
		// Read first, test the flags after: a read rechecks the parameter's activity, and a
		// deactivation it finds updates the range (and the flags) from within this call.
		const double readMin = currentDisplayValue(uiParamMin);
		const double readMax = currentDisplayValue(uiParamMax);
		if (isMinActive && isMaxActive)
		{
			newMin = readMin;
			newMax = readMax;
		}
	}
	if (!isChanged(newMin, minValue) && !isChanged(newMax, maxValue))
		return nullptr;
	// Both ends are stored before the one event, so a listener never reads a new minimum beside an
	// old maximum.
	minValue = newMin;
	maxValue = newMax;
	return raiseUpdate();
}

} // namespace zem

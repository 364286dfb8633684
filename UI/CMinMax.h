#pragma once

#include "Core/CObject.h"
#include "UI/CUIParamUpdateHandler.h"

#include <cmath>
#include <cstdint>

namespace zem {

class CUIParam;

// A shared value range for displays (meters, rulers, spectrum, response graphs): minimum, maximum,
// logarithmic flag and scale power. Users hold a CTarget<CMinMax>, read the fields directly and
// redraw on "min-max-update".
//
// The range is fixed by the attributes "min", "max" and "scale-power", or follows UI parameter
// children: "ui-param-min" and "ui-param-max" (their current values), or
// "ui-param-param-min-max" (its parameter's whole display range). Whichever writes last wins.
// Main thread only.
class CMinMax : public CObject, public CUIParamUpdateHandler
{
public:
	// Main thread. Reads "is-log" once; later changes are not followed.
	[[nodiscard]] CErrorChain* init() override;
	// Main thread. Raises "min-max-ready" once the children are in place.
	[[nodiscard]] CErrorChain* initChilds() override;

	// Main thread. Plain mode: the UI parameters are told apart by their short names.
	void onRegisterUIParam(CUIParam* uiParam) override;
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	// Main thread. Attribute handlers; a value that cannot be read counts as 0.
	[[nodiscard]] virtual CErrorChain* attrMin(CAttrValue& value); ZEM_HANDLER_LINE(attrMin)
	[[nodiscard]] virtual CErrorChain* attrMax(CAttrValue& value); ZEM_HANDLER_LINE(attrMax)
	[[nodiscard]] virtual CErrorChain* attrScalePower(CAttrValue& value); ZEM_HANDLER_LINE(attrScalePower)

	// Main thread. Recomputes the range from the UI parameters and raises "min-max-update" when an
	// end moved. Without a range parameter and without both end parameters it leaves the range.
	[[nodiscard]] CErrorChain* updateRange();

	// Whether v differs from w by more than the rounding of their magnitudes (a last-bit change
	// counts as equal, so a re-sent value raises nothing).
	static bool isChanged(double v, double w);
	// Where the value lies along the range as the frequency and gain displays place it: 0 at
	// min, 1 at max, beyond them outside, logarithmic or linear, then warped by the scale power
	// (negative positions become 0 under a warp). 0 for a range that cannot map (a logarithmic
	// one with an end at or below 0, a linear one without span). A power that was never set (0
	// or below) counts as 1. Main thread.
	double normalizedPosition(double value) const;
	// The inverse for positions 0..1 (clamped): the value at that point of the range. A
	// logarithmic range with an end at or below 0 gives 0.
	double valueAtPosition(double position) const;
	// The scale power with an unset one read as 1.
	double effectivePower() const { return scalePower > 0.0 ? scalePower : 1.0; }
	// Whether p differs from 1 beyond the rounding of doubles.
	static bool isWarping(double p) { return std::fabs(p - 1.0) > std::fabs(p) * 2.2204461e-16 + 2.2204461e-16; }

	bool isLog = false;
	bool isMinActive = false;
	bool isMaxActive = false;
	bool isRangeActive = false;
	double minValue = 0.0;
	double maxValue = 0.0;
	double scalePower = 0.0;
	CUIParam* uiParamMin = nullptr;
	CUIParam* uiParamMax = nullptr;
	CUIParam* uiParamRange = nullptr;

private:
	[[nodiscard]] CErrorChain* setField(double& field, CAttrValue& value);
	[[nodiscard]] CErrorChain* raiseUpdate();
	void setActivity(CUIParam* uiParam, bool active);
	static double currentDisplayValue(CUIParam* uiParam);
};

} // namespace zem

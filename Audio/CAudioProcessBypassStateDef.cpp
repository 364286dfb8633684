/*
 * Decides whether a bypass state holds for one or two parameter values. At set-up, init reads the
 * attributes and parseRange turns each range text into integer ends counted in steps; afterwards
 * isActiveFor and matchesRanges only compare, rounding the value to the same step grid. Working in
 * whole steps keeps an end such as 0.3 from being missed through floating-point error. A side
 * without range text falls back to a plain value in isActiveFor.
 */
#include "Audio/CAudioProcessBypassStateDef.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioProcessBypassStateDef");

namespace {

constexpr double kValueTolerance = 0.1;

// One end in whole steps; false when it is no number or its step count does not fit int32.
bool parseEnd(const CString& text, double step, std::int32_t& steps, bool& unbounded)
{
	if (text.equals("*"))
	{
		unbounded = true;
		return true;
	}
	bool ok = false;
	const double x = text.toDouble(&ok);
	if (!ok)
		return false;
	// Ends are kept as step counts: with step 0.01, 0.5 becomes 50. The test below is negated so
	// that a NaN count fails too, and it comes before the cast, which is undefined for values out
	// of range.
	const double count = roundHalfAway(x / step);
	if (!(std::fabs(count) < 2147483647.0))
		return false;
	steps = static_cast<std::int32_t>(count);
	return true;
}

bool near(double a, double b)
{
	return std::fabs(a - b) <= kValueTolerance;
}

} // namespace

bool CAudioProcessBypassStateDef::CRange::contains(double v) const
{
	// Saturating: a value far outside int32 steps still compares on the right side.
	const std::int32_t n = roundToInt32(v / step);
	// An exclusive end shuts out its whole step, not just the exact value: for "(0;1)" at step
	// 0.01, 0.004 rounds to 0 and is out, while 0.006 rounds to 1 and is in.
	const bool lowHolds = lowUnbounded || (lowInclusive ? n >= low : n > low);
	const bool highHolds = highUnbounded || (highInclusive ? n <= high : n < high);
	return lowHolds && highHolds;
}

// A step of 0 or one that is not finite is refused: it would divide by zero.
bool CAudioProcessBypassStateDef::parseRange(CRange& range, const CString& text)
{
	range = CRange{};
	const int length = text.length();
	if (length < 5)
		return false;
	const char32_t open = text.charAt(0);
	const char32_t close = text.charAt(length - 1);
	if ((open != U'[' && open != U'(') || (close != U']' && close != U')'))
		return false;
	range.lowInclusive = open == U'[';
	range.highInclusive = close == U']';
	CStringList pieces;
	text.substring(1, length - 2).split(pieces, U';', true, true);
	if (pieces.count() != 2 && pieces.count() != 3)
		return false;
	range.step = 0.01;
	if (pieces.count() == 3)
	{
		bool ok = false;
		range.step = pieces[2]->trimmed().toDouble(&ok);
		if (!ok || !std::isfinite(range.step) || range.step == 0.0)
		{
			range.step = 0.0;
			return false;
		}
	}
	if (!parseEnd(pieces[0]->trimmed(), range.step, range.low, range.lowUnbounded)
		|| !parseEnd(pieces[1]->trimmed(), range.step, range.high, range.highUnbounded))
		return false;
	// An open end stores no count, so the order is checked only when both ends are bounded;
	// "[2;1]" is refused.
	range.isValid = range.highUnbounded || range.lowUnbounded || range.low <= range.high;
	return range.isValid;
}

CErrorChain* CAudioProcessBypassStateDef::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	id = getAttrInt("id");
	param = getAttrString("param");
	if (param.isEmpty())
		return ZEM_ERROR_OBJ(
			nullptr, getFullName(), "@zemstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");
	const CString& rangeText = getAttrString("range");
	if (rangeText.isEmpty())
		value = getAttrDouble("value");
	else if (!parseRange(range, rangeText))
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value '%1' specified.", rangeText);
	const CString& andRangeText = getAttrString("and-range");
	if (andRangeText.isEmpty())
		andValue = getAttrDouble("and-value");
	else if (!parseRange(andRange, andRangeText))
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute value '%1' specified.",
			andRangeText);
	andParam = getAttrString("and-param");
	isInverted = getAttrBool("is-inverted");
	return nullptr;
}

// Ignores the plain values and the inversion. A side whose range was never parsed keeps both ends
// at 0 and exclusive, which no step count satisfies, so the result is then false.
bool CAudioProcessBypassStateDef::matchesRanges(double v, double w) const
{
	return range.contains(v) && andRange.contains(w);
}

// Each side is tested by its range when it has one, else within 0.1 of its value.
bool CAudioProcessBypassStateDef::isActiveFor(double v, double w) const
{
	bool holds = range.isValid ? range.contains(v) : near(v, value);
	if (!andParam.isEmpty())
		holds = holds && (andRange.isValid ? andRange.contains(w) : near(w, andValue));
	// Inversion applies to the combined result: with two conditions, an inverted state is active
	// as soon as one of them fails.
	return holds != isInverted;
}

} // namespace zem

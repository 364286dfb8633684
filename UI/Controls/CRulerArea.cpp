/*
 * Turns a value range into pixel positions along one axis and works out which marks and labels a
 * ruler shows there. The scale's owner fills the inputs and calls rebuild, which picks one of
 * three layouts: an even line grid, evenly spread titles, or end marks followed by stepped marks.
 * Values reach the axis through norm, warp and offset in that order, and valueToPosition offers
 * the same mapping to callers. The marks feed the hairlines, while the label texts are shown by
 * the caption view at the end, which prepares its glyphs before it draws them.
 */
#include "UI/Controls/CRulerArea.h"

#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "Core/CSystem.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CCaptionText.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDrawRegion.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CLevelMeterBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

ZEM_ERROR_SOURCE("UI/Controls/CRulerArea");

namespace zem {

namespace {

constexpr double kScaleEpsilon = 2.2204461e-16;

// False for 0, and also for NaN and infinity, because neither compares greater than its own
// product. Finite values other than 0 pass however small they are, so this guards divisions and is
// no "close to zero" test.
bool isNonzero(double x)
{
	return std::fabs(x) > std::fabs(x) * kScaleEpsilon;
}

// The tolerance grows with the operands, so comparing with 0 succeeds only for an exact 0.
bool isEqualValue(double a, double b)
{
	return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kScaleEpsilon;
}

} // namespace

CRulerScale::~CRulerScale()
{
	clearMarksAndLabels();
}

double CRulerScale::norm(double value) const
{
	if (isLog)
	{
		if (minValue <= 0.0 || maxValue <= 0.0)
			return 0.0;
		// Logarithmic share of the range: with limits 20 and 20000, the value 200 gives log(10) /
		// log(1000) = 1/3. Limits at or below 0 have no logarithm and were answered with 0 above.
		const double reciprocal = 1.0 / minValue;
		return std::log(value * reciprocal) / std::log(maxValue * reciprocal);
	}
	const double range = maxValue - minValue;
	return isNonzero(range) ? (value - minValue) / range : 0.0;
}

double CRulerScale::warp(double e) const
{
	// A power within rounding of 1 leaves the value untouched. Otherwise values below the minimum
	// collapse to 0, since pow of a negative base with a fractional exponent is NaN.
	if (std::fabs(power - 1.0) > std::fabs(power) * kScaleEpsilon + kScaleEpsilon)
		return e >= 0.0 ? std::pow(e, power) : 0.0;
	return e;
}

double CRulerScale::offset(double e) const
{
	// The offset counts from the smaller coordinate of the span, whichever limit lies there. With
	// e = 0.25, maxPos 0 and farPos 100 give 75; maxPos 100 and farPos 0 give 25. Adding lowEnd
	// turns either into a position. A waveform uses half the length, its other half being a mirror
	// image.
	const double h = (farPos - maxPos) * (isWaveform ? 0.5 : 1.0);
	return maxPos < farPos ? (1.0 - e) * h : -e * h;
}

double CRulerScale::valueToPosition(bool invert, bool absolute, double value) const
{
	double e = warp(norm(value));
	if (invert)
		e = 1.0 - e;
	if (!absolute)
		return offset(e);
	// Derived from maxPos and farPos rather than from span and lowEnd, so the mapping is right
	// even before a rebuild has refreshed those two.
	const double h = (farPos - maxPos) * (isWaveform ? 0.5 : 1.0);
	return maxPos + h * (1.0 - e);
}

void CRulerScale::clearMarksAndLabels()
{
	// The level arrays stay for the next rebuild: a typical rebuild then allocates no mark.
	for (auto* node = marks.first(); node != nullptr; node = CMarkMap::next(node))
		node->value.clear();
	for (CRulerLabel* label : labels)
		zemDelete(label);
	labels.clear();
	labelValues.clear();
}

// Leaves marks and labelValues in place, so the hairlines survive on a ruler without captions.
void CRulerScale::clearLabels()
{
	for (CRulerLabel* label : labels)
		zemDelete(label);
	labels.clear();
}

void CRulerScale::addMark(std::int32_t level, double position, bool isFine)
{
	CRulerMark* mark = marks.findOrInsert(level)->value.add();
	mark->position = position;
	mark->isFine = isFine;
}

void CRulerScale::addLabel(double position, const CString& text)
{
	CRulerLabel* label = zemNew<CRulerLabel>();
	label->position = position;
	label->text = text;
	labels.add(label);
}

std::int32_t CRulerScale::markCount() const
{
	std::int32_t count = 0;
	for (auto* node = marks.first(); node != nullptr; node = CMarkMap::next(node))
		count += node->value.count();
	return count;
}

bool CRulerScale::containsZero() const
{
	return std::min(minValue, maxValue) <= 0.0 && 0.0 <= std::max(minValue, maxValue);
}

bool CRulerScale::isInRange(double value) const
{
	return std::min(minValue, maxValue) <= value && value <= std::max(minValue, maxValue);
}

void CRulerScale::rebuild(bool isVertical)
{
	// The steps below build on each other: span and lowEnd must be set before anything is
	// positioned, and the end marks must exist before the stepped ones, which keep their distance
	// from them.
	clearMarksAndLabels();
	span = farPos - maxPos;
	if (isWaveform)
		span *= 0.5;
	lowEnd = maxPos + std::min(0.0, span);
	if (!isNonzero(minValue) && !isNonzero(maxValue))
		return;
	if (!isNonzero(span))
	{
		addLabel(maxPos, formatLabel(maxValue));
		return;
	}
	if (lineCount >= 2)
	{
		addLineGrid(true, 0.0, 1.0 / (lineCount - 1));
		return;
	}
	if (isLabelsLinear)
	{
		addTitleLabels();
		return;
	}
	addEndMarks();
	if (stepping.isEmpty())
		return;
	for (CRulerSteppingRow& row : stepping)
		for (int column = 0; column < 3; ++column)
			if (row.isRelative[column])
				row.step[column] = row.fraction[column] * (maxValue - minValue);

	// Takes the first row whose medium step, measured down from the maximum, is wider than the
	// wanted spacing, and the last row if none is. For 0 to 100 over 200 pixels and a spacing of
	// 15, a medium step of 5 covers 10 pixels and fails, while 10 covers 20 and is chosen.
	std::int32_t chosen = stepping.count() - 1;
	const double maxOffset = offsetOf(maxValue);
	for (std::int32_t i = 0; i < stepping.count(); ++i)
		if (std::fabs(maxOffset - offsetOf(maxValue - stepping[i].step[1])) > visualScale * stepSpacing)
		{
			chosen = i;
			break;
		}

	// Labels below this index come from addEndMarks and are kept by the duplicate removal. The
	// coarse pass runs first because the later passes give way to its marks and labels.
	const std::int32_t fixedCount = labels.count();
	addSteppedMarks(true, false, isVertical, chosen);
	addSteppedMarks(false, false, isVertical, chosen);
	addSteppedMarks(false, true, isVertical, chosen);
	if (!matchWildcardWN(labelFormat, "*.*", 0) || matchWildcardWN(labelFormat, "*.0f", 0))
		removeDuplicateLabels(fixedCount);
	if (isWaveform)
	{
		// Mirroring has to follow the duplicate removal, which would otherwise drop the mirrored
		// twins for having the same text. The count is taken beforehand because the loop appends
		// to the list it reads. With maxPos 0 and farPos 200, a label at 30 is repeated at 170.
		const std::int32_t count = labels.count();
		for (std::int32_t i = fixedCount; i < count; ++i)
		{
			const CRulerLabel& label = *labels[i];
			addLabel(farPos - label.position + maxPos, CString(label.text));
		}
	}
}

void CRulerScale::addEndMarks()
{
	// labelValues grows together with labels here and in addSteppedCandidate, so that one index
	// serves both; removeDuplicateLabels depends on this.
	const std::int32_t level = isLog ? 1 : 3;
	addMark(level, maxPos, false);
	labelValues.add(maxValue);
	addLabel(maxPos, formatLabel(maxValue));
	if (isWaveform)
	{
		addMark(level, farPos, false);
		labelValues.add(maxValue);
		addLabel(farPos, formatLabel(maxValue));
	}
	addMark(level, maxPos + span, false);
	labelValues.add(minValue);
	addLabel(maxPos + span, formatLabel(minValue));
	if (isLog || !containsZero())
		return;
	const double zero = offsetOf(0.0);
	addMark(level, lowEnd + zero, false);
	// The zero mark is set regardless, but its label needs half a label's size of room to both
	// limits. With a minimum of 0 the label would fall on the minimum's own, and is left out.
	const double clearance = labelSize * 0.5 * visualScale;
	if (std::fabs(offsetOf(minValue) - zero) > clearance && std::fabs(offsetOf(maxValue) - zero) > clearance)
	{
		labelValues.add(0.0);
		addLabel(lowEnd + zero, formatLabel(0.0));
	}
	if (isWaveform)
		addMark(level, farPos - (lowEnd + zero) + maxPos, false);
}

bool CRulerScale::isNearCoarseMark(double position) const
{
	const auto* coarse = marks.find(2);
	if (coarse == nullptr)
		return false;
	// The window is lopsided: it reaches from 1 pixel before a coarse mark to 3 pixels after it.
	for (const CRulerMark& mark : coarse->value)
		if (std::fabs(mark.position + 1.0 - position) < 2.0)
			return true;
	return false;
}

bool CRulerScale::isNearLabel(double position, double distance) const
{
	if (!(distance > 0.0))
		return false;
	for (const CRulerLabel* label : labels)
		if (std::fabs(label->position - position) < distance)
			return true;
	return false;
}

void CRulerScale::addSteppedCandidate(double candidate, bool isCoarse, bool isFine, bool isVertical,
	std::int32_t level, double& lastMark, double& lastLabel)
{
	// The limits and zero already have their marks from addEndMarks.
	if (isEqualValue(candidate, minValue) || isEqualValue(candidate, maxValue) || candidate == 0.0
		|| !isInRange(candidate))
		return;
	const double q = offsetOf(candidate);
	const double minOffset = offsetOf(minValue);
	const double maxOffset = offsetOf(maxValue);
	// Without zero in the range, this far-off value lets the distance tests against zero pass.
	const double zeroOffset = containsZero() ? offsetOf(0.0) : -1e20;
	const double position = lowEnd + q;
	// Marks keep 2 pixels from the last mark set and 3 from the limits and zero. lastMark moves on
	// only when a mark is really added, so a run of rejected candidates cannot push the next one
	// away. The label test further down is separate: a candidate may get a label without a mark,
	// or the reverse.
	if (std::fabs(lastMark - q) > 2.0 && std::fabs(zeroOffset - q) > 3.0 && std::fabs(minOffset - q) > 3.0
		&& std::fabs(maxOffset - q) > 3.0 && !(isHideOverlappingLabels && !isCoarse && isNearCoarseMark(position))
		&& !(isVertical && position > maxPos + span))
	{
		addMark(level, position, isFine);
		if (isWaveform)
			addMark(level, farPos - position + maxPos, isFine);
		lastMark = q;
	}
	if (isFine)
		return;
	const double u = visualScale * labelSize;
	if (std::fabs(lastLabel - q) > u && std::fabs(minOffset - q) > u && std::fabs(maxOffset - q) > u
		&& std::fabs(zeroOffset - q) > u && !(isHideOverlappingLabels && !isCoarse && isNearLabel(position, u)))
	{
		labelValues.add(candidate);
		addLabel(position, formatLabel(candidate));
		lastLabel = q;
	}
}

void CRulerScale::addSteppedMarks(bool isCoarse, bool isFine, bool isVertical, std::int32_t row)
{
	if (row < 0 || row >= stepping.count())
		return;
	const int column = isCoarse ? 2 : isFine ? 0 : 1;
	const std::int32_t level = isLog ? 1 : isCoarse ? 2 : isFine ? 0 : 1;
	// Offsets lie between 0 and the span's length, so twice the span is at least one full length
	// away and does not hold back the first candidate.
	double lastMark = 2.0 * span;
	double lastLabel = 2.0 * span;
	std::int32_t candidates = 0;
	if (isLog)
	{
		// 1e6 down to 1e4 in steps of 1e4, then 9000 … 1000, 900 … 100, 90 … 10 and 9 … 2.
		const double u = visualScale * labelSize;
		const double maxOffset = offsetOf(maxValue);
		bool wasAbove = false;
		bool isCrossingChecked = false;
		// The bound is 0.9 and not 1 because repeated multiplication by 0.1 is inexact and might
		// end just below 1.
		for (double j = 10000.0; j >= 0.9; j *= 0.1)
		{
			const int first = j == 10000.0 ? 100 : 9;
			const int last = j < 1.5 ? 2 : 1;
			for (int n = first; n >= last; --n)
			{
				const double candidate = n * j;
				if (candidate > maxValue)
					wasAbove = true;
				else if (wasAbove && !isCrossingChecked)
				{
					// The first candidate below the maximum would crowd the maximum's label.
					isCrossingChecked = true;
					if (std::fabs(maxOffset - offsetOf(candidate)) <= u)
						continue;
				}
				addSteppedCandidate(candidate, isCoarse, isFine, isVertical, level, lastMark, lastLabel);
			}
		}
		return;
	}
	double step = stepping[row].step[column];
	// A step of 0, of the wrong sign or not finite would never reach the minimum.
	if (!(step > 0.0) || !std::isfinite(step))
		return;
	if (maxValue < minValue)
		step = -step;
	const bool isDescending = step < 0.0;
	// Starts above the maximum on a multiple of the step, then walks down to the first multiple
	// inside. For a maximum of 10 and a step of 3 that is 15, 12, 9, so the marks fall on 9, 6, 3
	// and not on 7, 4, 1. Both loops share one candidate budget.
	double value = (roundHalfAway(maxValue / step) + 1.0) * step + step;
	do
	{
		value -= step;
	} while ((isDescending ? value < maxValue : value > maxValue) && ++candidates < kMaxCandidates);
	for (; candidates < kMaxCandidates; ++candidates, value -= step)
	{
		if (isEqualValue(value, minValue) || (isDescending ? value > minValue : value < minValue))
			break;
		addSteppedCandidate(value, isCoarse, isFine, isVertical, level, lastMark, lastLabel);
	}
}

void CRulerScale::addLineGrid(bool isTop, double t0, double dt)
{
	CArray<double> linePositions;
	CStringList lineTexts;
	const CParamBridge* bridge = lineCountParam != nullptr ? lineCountParam->getBridge() : nullptr;
	for (std::int32_t i = 0; i < kMaxCandidates; ++i)
	{
		const double t = t0 + i * dt;
		// The small excess over 1 keeps the last line when the sum of steps rounds slightly
		// upwards.
		if (!(t < 1.0001))
			break;
		const double position = (1.0 - t) * span + maxPos;
		if (position < visibleStart - 0.1 || position > visibleEnd + 0.1)
			continue;
		linePositions.add(position);
		*lineTexts.add("") = bridge != nullptr ? bridge->getNormValueText(0, 0, t) : CString();
		// Nothing of this level has been added yet, so a level that would exceed lineCount is
		// dropped whole instead of being shown in part.
		if (labels.count() + linePositions.count() > lineCount)
			return;
	}
	for (std::int32_t i = 0; i < linePositions.count(); ++i)
	{
		addLabel(linePositions[i], *lineTexts[i]);
		addMark(isTop ? 1 : 0, linePositions[i], false);
	}
	// Each deeper level fills the midpoints of the one above; with no line inside the visible
	// range the count never grows, so the halving ends at a step too fine to matter.
	if (labels.count() >= lineCount || dt < 1e-6)
		return;
	if (isTop)
		addLineGrid(false, dt * 0.5, dt);
	else
		addLineGrid(false, t0 * 0.5, dt * 0.5);
}

void CRulerScale::addTitleLabels()
{
	CValueList* list = titles.get();
	if (list == nullptr || list->getItems().count() == 0)
		return;
	const std::int32_t k = list->getItems().count();
	if (k == 1)
	{
		addLabel(maxPos + span * 0.5, formatLabel(minValue));
		return;
	}
	const double u = visualScale * labelSize;
	double lastKept = 0.0;
	for (std::int32_t i = 0; i < k; ++i)
	{
		// Titles run in list order from maxPos: three of them over a span of 100 stand at 0, 50
		// and 100. The first and last are kept in any case; inner ones give way when closer than a
		// label's size to an end or to the last one kept.
		const double t = static_cast<double>(i) / (k - 1);
		const double position = maxPos + span * t;
		const bool isEnd = i == 0 || i == k - 1;
		if (!isEnd && isHideOverlappingLabels
			&& (std::fabs(position - lastKept) < u || std::fabs(span * t) < u || std::fabs(span - span * t) < u))
			continue;
		addLabel(position, formatLabel(minValue + (maxValue - minValue) * t));
		lastKept = position;
	}
}

CString CRulerScale::formatLabel(double value)
{
	if (CValueList* list = titles.get())
	{
		const CStringList& items = list->getItems();
		const double range = maxValue - minValue;
		// Picks the title nearest to the value's linear share of the range: with four titles on 0
		// to 1, the value 0.4 gives 3 × 0.4 = 1.2, hence index 1. An empty list fails the bounds
		// check and yields an empty text.
		const double c = isNonzero(range) ? std::clamp((value - minValue) / range, 0.0, 1.0) : 0.0;
		const std::int32_t i = roundToInt32((items.count() - 1) * c);
		return i >= 0 && i < items.count() ? CString(*items[i]) : CString();
	}
	if (scaleParam != nullptr)
		return formatNumber(scaleParam->convertNormToDisplayValue(0, norm(value)));
	return formatNumber(value);
}

CString CRulerScale::formatNumber(double value) const
{
	const bool isKilo = isLog && value > 999.9;
	if (isKilo)
		value *= 0.001;
	// The ruler accepts only patterns of one floating conversion; the scale checks again, since
	// a wrong pattern would read arguments that are not there.
	const CString format = labelFormat.toNarrow();
	if (!CLevelMeterBase::isOutFormat(format))
		return CString();
	char buffer[64];
	std::snprintf(buffer, sizeof buffer, format.c_str(), value);
	// Small negative values round to "-0", for example -0.3 with "%.0f".
	if (std::strcmp(buffer, "-0") == 0)
		return CString("0");
	CString text(buffer);
	if (isKilo)
		text.append("k");
	return text;
}

// Keeps one label per text. Stepped labels repeating a fixed label's text are dropped; among the
// others the one whose value lies nearest to the printed number stays. If 1.6, 2.0 and 2.4 all
// print as "2", the label at 2.0 remains.
void CRulerScale::removeDuplicateLabels(std::int32_t fixedCount)
{
	const std::int32_t count = labels.count();
	fixedCount = std::clamp(fixedCount, 0, count);
	// Labels of one text, by text: a tiny step can make thousands of labels, so no pairwise scan.
	CTreeMap<CString, CArray<std::int32_t>> byText;
	for (std::int32_t i = fixedCount; i < count; ++i)
		if (!labels[i]->text.isEmpty())
			byText.findOrInsert(labels[i]->text)->value.add(i);
	CTreeMap<CString, bool> fixedTexts;
	for (std::int32_t f = 0; f < fixedCount; ++f)
		fixedTexts.findOrInsert(labels[f]->text)->value = true;

	CArray<CRulerLabel*> kept;
	for (std::int32_t i = 0; i < fixedCount; ++i)
		kept.add(labels[i]);
	for (std::int32_t i = fixedCount; i < count; ++i)
	{
		if (labels[i] == nullptr || labels[i]->text.isEmpty())
			continue;
		const CArray<std::int32_t>& same = byText.find(labels[i]->text)->value;
		if (fixedTexts.find(labels[i]->text) == nullptr)
		{
			bool ok = false;
			double number = parseDouble(labels[i]->text.toNarrow().c_str(), &ok);
			// A text that is no number gets -999. Positive values are then more than 999 away,
			// beyond the starting bestDistance, so the first label with that text stays.
			if (!ok)
				number = -999.0;
			std::int32_t best = i;
			double bestDistance = 999.0;
			for (std::int32_t j : same)
			{
				if (j >= labelValues.count())
					continue;
				const double distance = std::fabs(labelValues[j] - number);
				if (distance < bestDistance)
				{
					bestDistance = distance;
					best = j;
				}
			}
			kept.add(labels[best]);
			// The kept list has taken over this pointer; clearing the slot protects the label from
			// the deletion below and makes the outer loop skip it later.
			labels[best] = nullptr;
		}
		// Every label of that text is handled now: the rest go.
		for (std::int32_t j : same)
			if (labels[j] != nullptr)
			{
				zemDelete(labels[j]);
				labels[j] = nullptr;
			}
	}
	labels = kept;
}

// ---- Label area ----

CRulerArea::CRulerArea() = default;

CRulerArea::~CRulerArea()
{
	for (std::int32_t i = captions.count() - 1; i >= 0; --i)
		zemDelete(captions[i]);
	captions.clear();
}

CErrorChain* CRulerArea::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The ruler's captions take their text colour from slot 0.
	if (colorSlots != nullptr)
		colorSlots->setSlotName(0, getAttrString("text-color"));
	return nullptr;
}

bool CRulerArea::prepareDraw()
{
	// One caption that cannot be prepared cancels the drawing of the whole area, so draw does not
	// meet a half-prepared set.
	for (CCaptionText* caption : captions)
		if (!caption->prepareGlyphs())
			return false;
	return true;
}

void CRulerArea::draw(CSector& sector)
{
	const CDrawRegion* region = getDrawRegion(1);
	CIntRect clip;
	if (region == nullptr || !clipDrawRegion(*region, sector, clip))
		return;
	for (const CCaptionText* caption : captions)
		caption->drawGlyphs(sector, clip);
}

} // namespace zem

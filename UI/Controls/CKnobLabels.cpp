/*
 * Keeps one caption slot per value of the scale list and lays the captions on an arc round the
 * parent's centre. initChilds binds the list and runs the first build; later list changes come
 * through onScaleValuesChange, which marks the values as changed, and size changes come through
 * handleViewAreaUpdate. Both paths end in updateLabels, which rebuilds only on a marked change but
 * places the captions whenever there are slots.
 */
#include "UI/Controls/CKnobLabels.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CCaption.h"

#include <cmath>
#include <numbers>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CKnobLabels");

namespace {

double roundTo128(double value)
{
	return roundHalfAway(value * 128.0) / 128.0;
}

} // namespace

CKnobLabels::CKnobLabels() = default;

CKnobLabels::~CKnobLabels()
{
	scaleTarget.reset();
}

// The result can differ from a single rounding: 0.497 first becomes 64/128, that is 0.5, and then
// 1.
double CKnobLabels::roundTwice(double value)
{
	return roundHalfAway(roundTo128(value));
}

CErrorChain* CKnobLabels::init()
{
	if (CErrorChain* error = CPicture::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CView* parent = getParentView();
	centerX = parent != nullptr ? parent->getAttrDouble("center-x") : 0.0;
	centerY = parent != nullptr ? parent->getAttrDouble("center-y") : 0.0;
	labelRadius = getAttrDouble("label-radius");
	useSmallCircles = getAttrBool("use-small-circles");
	return nullptr;
}

CErrorChain* CKnobLabels::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	scaleTarget.listenEvent(CString("values-changed"), CString("scale-values-change"));
	scaleTarget.bind(this, CString(".scale"), CString(), nullptr, CString());
	scaleTarget.setRequired(true);
	return ZEM_PASS_UP_OBJ(onScaleValuesChange(), getFullName());
}

CErrorChain* CKnobLabels::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CPicture::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateLabels(), getFullName());
}

void CKnobLabels::draw(CSector& sector)
{
	if (!useSmallCircles)
		CPicture::draw(sector);
}

CErrorChain* CKnobLabels::onScaleValuesChange()
{
	isValuesChanged = true;
	return ZEM_PASS_UP_OBJ(updateLabels(), getFullName());
}

CErrorChain* CKnobLabels::updateLabels()
{
	CValueList* list = scaleTarget.get();
	// Without a list or a parent the change mark stays set, so the next call that has both still
	// rebuilds.
	if (list == nullptr || getParentView() == nullptr)
		return nullptr;
	if (isValuesChanged)
	{
		isValuesChanged = false;
		if (CErrorChain* error = rebuildLabels(list))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (!labels.isEmpty())
		placeLabels();
	return nullptr;
}

CErrorChain* CKnobLabels::rebuildLabels(CValueList* list)
{
	const CStringList& values = list->getValues();
	const int n = values.count();
	// Surplus captions are released before the array shrinks; cutting the array first would lose
	// the pointers to them.
	for (int i = n; i < labels.count(); ++i)
		if (labels[i] != nullptr)
			labels[i]->releaseBridged();
	if (labels.count() > n)
		labels.setCount(n);
	const CString tag = getAttrString("label-tag");
	while (labels.count() < n)
	{
		CCaption* caption = nullptr;
		// Small circles name only the ends and the middle.
		if (!useSmallCircles || labels.count() % 3 == 0)
			if (CErrorChain* error = createChild(caption, tag, CString("label"), true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		// A null entry keeps the slot, so an index in labels stays the index in values and the
		// spacing does not change.
		labels.add(caption);
	}
	for (int i = 0; i < n; ++i)
		if (labels[i] != nullptr)
			if (CErrorChain* error = labels[i]->setAttr(CString("title"), *values[i], true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

void CKnobLabels::placeLabels()
{
	const CAreaRect& parent = getParentView()->lastTotalRect;
	const CAreaRect& own = lastTotalRect;
	// The centre is a fraction of the parent's size, moved into this view's own coordinates.
	const double cx = roundTo128(parent.width * centerX + (parent.x - own.x));
	const double cy = roundTo128(parent.height * centerY + (parent.y - own.y));
	const double scale = visualScale();
	const double radius = labelRadius * scale;
	const int count = labels.count();
	for (int i = 0; i < count; ++i)
	{
		CCaption* caption = labels[i];
		if (caption == nullptr)
			continue;
		const double f = count == 1 ? 0.5 : static_cast<double>(i) / (count - 1);
		// f runs from 0 to 1, so theta runs from -36 to 216 degrees. The offsets are subtracted
		// below, so f = 0 lands at the lower left, f = 0.5 (90 degrees) at the top and f = 1 at
		// the lower right; a lone label takes the top.
		const double theta = (f * 0.7 + 0.15) * 2.0 * std::numbers::pi - std::numbers::pi / 2.0;
		double w = 0.0;
		double h = 0.0;
		caption->measureText(w, h, true);
		const double dx = roundTwice(radius * std::cos(theta) + w / 2.0);
		const double dy = roundTwice(radius * std::sin(theta) + h / 2.0);
		if (CViewArea* area = caption->viewArea())
		{
			area->setOuterBorderLeft(roundHalfAway(cx) - dx);
			area->setOuterBorderTop(roundHalfAway(cy) - dy);
		}
	}
}

} // namespace zem

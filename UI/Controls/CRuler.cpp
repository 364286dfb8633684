/*
 * Lays out and draws a ruler along one edge of another view, the ruled view: hairlines, labels and
 * a readout at each end of the scale. Event and attribute handlers mostly just store a value and
 * request an area update; the layout then runs from handleViewAreaUpdate. That layout copies range
 * and geometry into the scale object, has it rebuild its marks and labels, and turns these into
 * pixel points, grid positions and label boxes. The rebuild has to come first, since labels are
 * moved onto the marks it made. Drawing works from the points the last layout left, so a change
 * shows only after another layout.
 */
#include "UI/Controls/CRuler.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CSystem.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CCaptionText.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDynamicPalette.h"
#include "UI/CHIDInfo.h"
#include "UI/CMinMax.h"
#include "UI/CUIParam.h"
#include "UI/CUpdateTimer.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Resources/CFontObject.h"

#include <algorithm>
#include <cmath>

ZEM_ERROR_SOURCE("UI/Controls/CRuler");

namespace zem {

namespace {

// Close to the machine epsilon of a double. It is multiplied by the operands' magnitudes, which
// makes the tolerance relative: around 1000 two values may differ by about 4.4e-13 and still count
// as equal.
constexpr double kRulerEpsilon = 2.2204461e-16;

// Rounded to 1/128 pixel, then to a whole pixel: positions that differ only in rounding noise
// land on the same pixel.
double snapPixel(double v)
{
	// The first rounding lifts values just under a half. 10.4999999 becomes 1344/128 = 10.5 and
	// then 11, the same pixel as an exact 10.5; one plain rounding would give 10.
	return roundHalfAway(roundHalfAway(v * 128.0) / 128.0);
}

bool isSamePosition(double a, double b)
{
	// The comparison has to be "<=": for two zeros both sides are 0, and "<" would call them
	// different. Zero is a real case, because one end of the scale lies at position 0. Next to
	// zero there is no slack, so only an exact zero matches it.
	return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kRulerEpsilon;
}

// The union of a pass's caption boxes: the label area's place.
struct CBoxUnion
{
	void add(double x, double y, double width, double height)
	{
		// The first box replaces the initial zeros instead of being merged with them. Boxes
		// spanning 50 to 70 and 90 to 110 give 50 to 110; without hasBox the union would start at
		// 0.
		left = hasBox ? std::min(left, x) : x;
		top = hasBox ? std::min(top, y) : y;
		right = hasBox ? std::max(right, x + width) : x + width;
		bottom = hasBox ? std::max(bottom, y + height) : y + height;
		hasBox = true;
	}

	bool hasBox = false;
	double left = 0.0;
	double top = 0.0;
	double right = 0.0;
	double bottom = 0.0;
};

// The caption's text, measured and boxed at (x, y); a shown caption joins the union.
void placeCaption(CCaptionText& caption, const CString& text, double x, double y, double bw, double bh, double s,
	CBoxUnion& boxes)
{
	caption.text = text;
	caption.scale = s;
	caption.measure(caption.textWidth, caption.textHeight, false);
	caption.boxX = roundHalfAway(x);
	caption.boxY = roundHalfAway(y);
	caption.boxWidth = roundHalfAway(bw);
	caption.boxHeight = roundHalfAway(bh);
	// Labels that are to be hidden arrive with an empty text, so they get a box here but do not
	// stretch the label area.
	if (!caption.text.isEmpty() && caption.boxWidth >= 1e-5 && caption.boxHeight >= 1e-5)
		boxes.add(caption.boxX, caption.boxY, caption.boxWidth, caption.boxHeight);
}

bool isAtOrInside(double a, double low, double high)
{
	// Both ends belong to the range, with the relative tolerance added, so a mark lying exactly on
	// the clip edge is not lost to rounding noise.
	const bool aboveLow = a >= low || std::fabs(a - low) <= (std::fabs(a) + std::fabs(low)) * kRulerEpsilon;
	const bool belowHigh = a <= high || std::fabs(a - high) <= (std::fabs(a) + std::fabs(high)) * kRulerEpsilon;
	return aboveLow && belowHigh;
}

} // namespace

CRuler::CRuler() = default;

CRuler::~CRuler() = default;

CErrorChain* CRuler::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The two slot indexes are kept because onUIParamUpdate tells the parameters apart by them.
	scaleSlot = registerUIParam(CString(".ui-param-ruler-scale"), false);
	steppingSlot = registerUIParam(CString(".ui-param-ruler-stepping"), false);

	const CString updateRuler("update-ruler");
	range.bind(this, CString(), updateRuler, nullptr, CString("min-max"));
	range.listenEvent(CString("min-max-update"), updateRuler);
	readoutMax.bind(this, CString(), updateRuler, nullptr, CString("readout-max"));
	readoutMaxTitle.bind(this, CString(), updateRuler, nullptr, CString("readout-max-title"));
	readoutMaxTitle.listenEvent(CString("editbox-shown"), CString("readout-editbox-shown"));
	readoutMaxTitle.listenEvent(CString("editbox-hidden"), CString("readout-editbox-hidden"));
	readoutMin.bind(this, CString(), updateRuler, nullptr, CString("readout-min"));
	readoutMinTitle.bind(this, CString(), updateRuler, nullptr, CString("readout-min-title"));
	readoutMinTitle.listenEvent(CString("editbox-shown"), CString("readout-editbox-shown"));
	readoutMinTitle.listenEvent(CString("editbox-hidden"), CString("readout-editbox-hidden"));
	ruledView.bind(this, CString(), updateRuler, nullptr, CString("ruled-view"));
	ruledView.listenEvent(CString("view-area-update"), updateRuler);
	// The flag is set again in onUpdateRuler and layoutRuler, since the ruled view may turn up
	// only after this call.
	if (CView* ruled = ruledView.get())
		ruled->isViewAreaUpdateRequested = true;
	else if (!getAttrString("ruled-view").isEmpty())
		// A ruled view made later announces itself by name.
		listenObject(resolveFullName(getAttrString("ruled-view")), CString("view-ready"), updateRuler);
	labelArea.bind(this, CString(), CString(), nullptr, CString("label-area-path"));
	labelArea.setRequired(true);

	CStringList pieces;
	getAttrString("hairline-lengths").split(pieces, U' ', true, true);
	// Exactly four lengths are needed, one for each mark level from 0 to 3: draw uses the level as
	// an index into them and takes the last as the longest.
	if (pieces.count() != 4)
		return ZEM_ERROR_OBJ(
			nullptr, getFullName(), "@zemstr_CRuler_init_InvalidHairlineLengths Invalid 'hairline-lengths' value.");
	hairlineLengths.clear();
	// Lengths are held as whole unscaled units; the visual scale is applied in draw, so a change
	// of scale needs no new parsing.
	for (const CString* piece : pieces)
		hairlineLengths.add(roundToInt32(parseDouble(piece->toNarrow().c_str())));

	// While this is false, layoutRuler derives both end positions of the scale from the ruled
	// view's size. When it is true, the positions already in the scale are left alone.
	isPositionedByOwner = false;
	isExportChannelsToHint = getAttrBool("is-export-channels-to-hint");
	isHairlineInward = getAttrBool("is-hairline-inward");
	isLabelReadouts = getAttrBool("is-label-readout");
	isMaxed = getAttrBool("is-maxed");
	isEditing = false;
	isHovered = false;
	isShowHairlines = getAttrBool("is-show-hairlines");
	isShowLabels = getAttrBool("is-show-labels");
	isChannelLabels = getAttrBool("is-use-in-channel-labels");
	// Only a starting value: layoutRuler sets it from the placement of the view area before marks
	// and labels are placed.
	isVertical = true;
	labelShift = getAttrDouble("label-shift");
	labelReadoutTag = getAttrString("label-readout-tag");
	maxedReadoutHoverThreshold = getAttrDouble("maxed-readout-hover-threshold");
	maxedReadoutOffsetInside = getAttrDouble("maxed-readout-offset-inside");
	maxedReadoutOffsetMax = getAttrDouble("maxed-readout-offset-max");
	maxedReadoutOffsetMin = getAttrDouble("maxed-readout-offset-min");
	maxedReadoutWidthIncr = getAttrDouble("maxed-readout-width-incr");
	rulerSize = getAttrDouble("ruler-size");
	scale.isHideOverlappingLabels = getAttrBool("is-hide-overlapping-labels");
	scale.isLabelsLinear = getAttrBool("is-labels-linear");
	scale.isWaveform = getAttrBool("is-waveform");
	scale.labelSize = getAttrDouble("label-size");
	scale.lineCount = getAttrInt("line-count");
	// Derived from the label size, which therefore has to be read first: a label size of 20 gives
	// a spacing of 32.
	scale.stepSpacing = scale.labelSize * 1.6;
	const CString& align = getAttrString("label-text-align");
	// Any value other than "left" or "right", an empty one included, gives 0. fitCaptions hands
	// the number to each caption it creates.
	labelTextAlign = align.equals("left") ? -1 : align.equals("right") ? 1 : 0;
	return nullptr;
}

CErrorChain* CRuler::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	scale.titles.bind(this, CString(), CString(), nullptr, CString("titles"));
	if (!getAttrBool("is-ignore-titles-update"))
		scale.titles.listenEvent(CString("values-changed"), CString("titles-update"));
	// A maxed ruler gets zero thickness in layoutRuler and so offers the pointer no area of its
	// own to enter. It watches the pointer from a timer instead, and its mouse enter and exit
	// handlers do nothing.
	if (isMaxed)
	{
		hoverTimer.bind(this, CString(), CString(), nullptr, CString("hover-update-timer"));
		hoverTimer.setRequired(true);
		hoverTimer.listenEvent(CString("tick"), CString("hover-update-timer"));
	}
	if (isExportChannelsToHint)
	{
		// The template has to be saved before the first onUpdateHint, which overwrites the "hint"
		// attribute with the finished text. Read afterwards, the "%s" would already be replaced
		// and later channel names could not be inserted.
		hintTemplate = getAttrString("hint");
		routingLabels.bind(this, CString(), CString(), nullptr, CString("audio-routing-labels"));
		routingLabels.setRequired(true);
		routingLabels.listenEvent(CString("values-changed"), CString("update-hint"));
		// Builds the first hint now, so the raw template does not stay visible until the labels
		// next change.
		if (CErrorChain* error = onUpdateHint())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("ruler-ready"), false), getFullName());
}

CErrorChain* CRuler::onMouseEnter()
{
	// For a maxed ruler isHovered belongs to onHoverUpdateTimer; writing it here as well would let
	// the two overrule each other.
	if (!isMaxed)
	{
		isHovered = true;
		requestLayout();
	}
	return nullptr;
}

CErrorChain* CRuler::onMouseExit()
{
	if (!isMaxed)
	{
		isHovered = false;
		requestLayout();
	}
	return nullptr;
}

bool CRuler::isNearView(CView* view, double x, double y, double t)
{
	const CViewArea* area = view != nullptr ? view->viewArea() : nullptr;
	if (area == nullptr)
		return false;
	const CAreaRect& r = area->clipRect();
	// The rectangle is grown by t on each side; left and top edges are included, right and bottom
	// are not. With x 100, width 40 and t 5, positions from 95 up to but not including 145 are
	// near. A missing view or area counts as not near.
	return x >= r.x - t && y >= r.y - t && x < r.x + r.width + t && y < r.y + r.height + t;
}

CErrorChain* CRuler::onHoverUpdateTimer()
{
	// A drag in progress keeps the readouts as they are until the button is let go.
	if (const CHIDInfo* pointer = getHIDInfo())
		if (pointer->isButtonL || pointer->isButtonR)
			return nullptr;
	const double t = visualScale() * maxedReadoutHoverThreshold;
	double x = 0.0;
	double y = 0.0;
	const bool inWindow = getMousePos(x, y, false, false);
	// When getMousePos returns false the pointer counts as not near, so the readouts are hidden
	// unless one is being edited.
	const bool near = inWindow && (isNearView(readoutMin.get(), x, y, t) || isNearView(readoutMax.get(), x, y, t));
	// The layout is requested only when the state flips; ticks with the pointer at rest cost no
	// layout.
	if (near != isHovered)
	{
		isHovered = near;
		requestLayout();
	}
	return nullptr;
}

CErrorChain* CRuler::onReadoutEditboxShown()
{
	// Keeps the end readouts visible while their text is edited, even when the pointer leaves:
	// placeLabels shows them if either isHovered or isEditing is set. Both readouts share this one
	// flag.
	isEditing = true;
	requestLayout();
	return nullptr;
}

CErrorChain* CRuler::onReadoutEditboxHidden()
{
	isEditing = false;
	requestLayout();
	return nullptr;
}

CErrorChain* CRuler::onUpdateHint()
{
	CString joined;
	if (CValueList* list = routingLabels.getChecked())
	{
		const CStringList& labels = list->getValues();
		for (int i = 0; i < labels.count(); ++i)
		{
			if (i > 0)
				joined.append(", ");
			joined.append(*labels[i]);
		}
	}
	// Covers both a missing label list and one without entries. Otherwise the names are joined
	// with commas: the template "Out: %s" with the labels L and R becomes "Out: L, R".
	if (joined.isEmpty())
		joined = "N/A";
	// Inserted names are not searched again: a name holding "%s" stays as it is.
	CString hint = hintTemplate;
	stringReplaceAll(hint, "%s", joined);
	// Channel names come from the host or the user: stored as they are, never as references.
	if (CErrorChain* error = setAttrLiteral(CString("hint"), hint, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The status line shows the new text at once while the pointer rests on the ruler.
	CWindowSharedData* shared = getSharedData();
	return shared != nullptr ? ZEM_PASS_UP_OBJ(shared->setHintView(), getFullName()) : nullptr;
}

void CRuler::requestLayout()
{
	// Nothing is laid out here; the work is done when handleViewAreaUpdate is called. A ruler
	// without a view area ignores the request.
	if (CViewArea* area = viewArea())
		area->requestAreaUpdate();
}

CErrorChain* CRuler::attrFontName(CAttrValue& value)
{
	const CString path = value.getString();
	if (path.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CRuler_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
	// An object of another type under this path gives a null pointer too and is reported like a
	// missing font. In both cases the font set before stays in use.
	auto* found = dynamic_cast<CFontObject*>(findObject(path));
	if (found == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CRuler_attrFontName_NoFont Font '%1' not found.", path);
	if (found != font)
	{
		font = found;
		requestLayout();
	}
	return nullptr;
}

CErrorChain* CRuler::attrLabelFormat(CAttrValue& value)
{
	const CString format = value.getString();
	// The pattern goes to snprintf with one double: anything else would read what is not there.
	if (!CLevelMeterBase::isOutFormat(format))
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CRuler_attrLabelFormat_BadFormat Invalid label-format '%1'.", format);
	if (!format.equals(scale.labelFormat))
	{
		scale.labelFormat = format;
		requestLayout();
	}
	return nullptr;
}

CErrorChain* CRuler::attrLabelShift(CAttrValue& value)
{
	const double v = value.getDouble();
	// The new value counts as a change only beyond the relative tolerance. Setting 0 over 0
	// compares 0 > 0 and requests no layout.
	if (std::fabs(v - labelShift) > (std::fabs(labelShift) + std::fabs(v)) * kRulerEpsilon)
	{
		labelShift = v;
		requestLayout();
	}
	return nullptr;
}

CErrorChain* CRuler::attrLabelSize(CAttrValue& value)
{
	const double v = value.getDouble();
	if (std::fabs(v - scale.labelSize) > (std::fabs(scale.labelSize) + std::fabs(v)) * kRulerEpsilon)
	{
		scale.labelSize = v;
		requestLayout();
	}
	return nullptr;
}

CErrorChain* CRuler::attrMinMax(CAttrValue& /*value*/)
{
	// The value is not needed: layoutRuler reads the limits, power and log flag from the bound
	// range object each time.
	requestLayout();
	return nullptr;
}

CErrorChain* CRuler::attrRulerStepping(CAttrValue& value)
{
	if (!parseRulerStepping(value.getString(), scale.stepping))
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CRuler_init_BadRulerStepping Invalid ruler-stepping format.");
	requestLayout();
	return nullptr;
}

CErrorChain* CRuler::onTitlesUpdate()
{
	requestLayout();
	return nullptr;
}

CErrorChain* CRuler::onUpdateRuler()
{
	if (CView* ruled = ruledView.get())
		ruled->isViewAreaUpdateRequested = true;
	requestLayout();
	return nullptr;
}

CErrorChain* CRuler::onUIParamUpdate(const CUIParamUpdateInfo& info)
{
	// No value is read here; the layout fetches the scale parameter itself and hands it to the
	// scale object.
	if (info.slotIndex == scaleSlot)
	{
		requestLayout();
		return nullptr;
	}
	if (info.slotIndex != steppingSlot || info.uiParam == nullptr)
		return nullptr;
	CString text;
	info.uiParam->getValueText(0, text);
	// Parsed into a local array so that a malformed text cannot wipe the rows in use.
	CArray<CRulerSteppingRow> rows;
	// A text that parses but yields no rows is treated like a malformed one: the stepping then
	// comes from the "ruler-stepping" attribute again.
	if (parseRulerStepping(text, rows) && rows.count() > 0)
	{
		scale.stepping = rows;
		requestLayout();
		return nullptr;
	}
	if (!parseRulerStepping(getAttrString("ruler-stepping"), scale.stepping))
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CRuler_init_BadRulerStepping Invalid ruler-stepping format.");
	requestLayout();
	return nullptr;
}

bool CRuler::parseRulerStepping(const CString& text, CArray<CRulerSteppingRow>& rows)
{
	// Rows are separated by spaces and their columns by slashes. On failure the array is left
	// empty, not as it was, so a caller that wants to keep its old rows must pass a temporary one.
	rows.clear();
	CStringList pieces;
	text.split(pieces, U' ', true, true);
	for (const CString* piece : pieces)
	{
		CStringList parts;
		piece->split(parts, U'/', true, true);
		if (parts.count() != 2 && parts.count() != 3)
		{
			rows.clear();
			return false;
		}
		// Two numbers: the first is the fine and the medium step.
		const int sources[2][3] = {{0, 0, 1}, {0, 1, 2}};
		// Maps each of the three columns to the piece it is read from. "1/5" gives the steps 1, 1
		// and 5, while "1/5/10" gives 1, 5 and 10.
		const int* source = sources[parts.count() == 2 ? 0 : 1];
		CRulerSteppingRow* row = rows.add();
		*row = CRulerSteppingRow();
		for (int column = 0; column < 3; ++column)
		{
			const CString& part = *parts[source[column]];
			if (matchWildcardWN(part, "*%", 0))
			{
				row->isRelative[column] = true;
				// The percent sign is cut off and the number stored as a fraction: "25%" becomes
				// 0.25, with isRelative marking that the column holds a fraction and not a step.
				row->fraction[column] = parseDouble(part.substring(0, part.length() - 1).toNarrow().c_str()) * 0.01;
			}
			else
				row->step[column] = parseDouble(part.toNarrow().c_str());
		}
	}
	return true;
}

CErrorChain* CRuler::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(layoutRuler(), getFullName());
}

bool CRuler::isInsideClip(double a, const CAreaRect& clip) const
{
	// The value must be an absolute coordinate along the ruler, that is a mark position plus the
	// ruled view's origin, because the clip rectangle is in those coordinates. Only the ruler's
	// own axis is tested.
	return isVertical ? isAtOrInside(a, clip.y, clip.y + clip.height) : isAtOrInside(a, clip.x, clip.x + clip.width);
}

CErrorChain* CRuler::layoutRuler()
{
	CView* ruled = ruledView.get();
	// Until the ruled view and both areas exist there is nothing to measure against. That is no
	// error, and the marks and labels stay as they were.
	if (ruled == nullptr || ruled->viewArea() == nullptr || viewArea() == nullptr)
		return nullptr;
	ruled->isViewAreaUpdateRequested = true;
	// Without a bound range the scale simply keeps the limits it had.
	if (CMinMax* minMax = range.get())
	{
		scale.isLog = minMax->isLog;
		scale.power = minMax->scalePower;
		scale.minValue = minMax->minValue;
		scale.maxValue = minMax->maxValue;
	}
	const double s = visualScale();
	scale.visualScale = s;
	const int placement = viewArea()->placement();
	isVertical = placement == CViewArea::PlacementLeft || placement == CViewArea::PlacementRight;
	// A maxed ruler takes no room beside the ruled view, because its labels lie inside that view.
	// The label boxes still use the full ruler size.
	const double thickness = isMaxed ? 0.0 : rulerSize * s;
	if (isVertical)
		viewArea()->setWidth(thickness);
	else
		viewArea()->setHeight(thickness);

	const CAreaRect total = ruled->viewArea()->totalRect();
	const CAreaRect clip = ruled->viewArea()->clipRect();
	if (!isPositionedByOwner)
	{
		// Positions count from the ruled view's origin, and the last one is size minus 1. At a
		// size of 200, a vertical ruler has its maximum at 0 (the top) and its far end at 199; a
		// horizontal one has its maximum at 199 (the right) and its far end at 0.
		scale.maxPos = isVertical ? 0.0 : total.width - 1.0;
		scale.farPos = isVertical ? total.height - 1.0 : 0.0;
	}
	// The visible part in the same relative positions: a view starting at 100 with a clip from 130
	// and 50 long gives 30 to 80.
	scale.visibleStart = isVertical ? clip.y - total.y : clip.x - total.x;
	scale.visibleEnd = scale.visibleStart + (isVertical ? clip.height : clip.width);
	// Looked up during layout and kept once found; while it is missing, each layout tries again.
	if (scale.lineCountParam == nullptr)
		scale.lineCountParam = dynamic_cast<CUIParam*>(findObject(getAttrString("line-count-ui-param")));
	if (scale.scaleParam == nullptr && hasNamedUIParamSlots() && isUIParamActive())
		scale.scaleParam = getSlotUIParam(scaleSlot);
	// All inputs of the scale have to be set by now. The marks and labels made here are what the
	// rest of the layout reads.
	scale.rebuild(isVertical);

	// The point where hairlines begin: the edge of the ruled view's visible part that faces the
	// ruler. placeMarks uses only the coordinate across the ruler, bx when vertical and by when
	// horizontal.
	double bx = 0.0;
	double by = 0.0;
	if (placement == CViewArea::PlacementRight)
	{
		bx = clip.x + clip.width;
		by = total.y;
	}
	else if (placement == CViewArea::PlacementBottom)
	{
		bx = total.x;
		by = clip.y + clip.height;
	}
	else
	{
		bx = isVertical ? clip.x : total.x;
		by = isVertical ? total.y : clip.y;
	}
	placeMarks(total, clip, snapPixel(bx), snapPixel(by));

	// The labels are emptied but placeLabels still runs, since it is the step that removes old
	// captions, hides label readouts and sets the end readouts' opacity.
	if (!isShowLabels)
		scale.clearLabels();
	if (CErrorChain* error = placeLabels(labelArea.getChecked(), total, clip, s))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Raised after marks and labels are placed, so a listener that calls getGridPositions gets the
	// new positions.
	if (CErrorChain* error = raiseEvent(CString("hairlines-update"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidate();
	return nullptr;
}

void CRuler::placeMarks(const CAreaRect& total, const CAreaRect& clip, double bx, double by)
{
	// The arrays are emptied but their map nodes stay, so a level without marks in this pass is
	// left with an empty array and not with its old points.
	for (auto* node = hairlinePoints.first(); node != nullptr; node = decltype(hairlinePoints)::next(node))
		node->value.clear();
	for (auto* node = gridPositions.first(); node != nullptr; node = decltype(gridPositions)::next(node))
		node->value.clear();
	const double origin = isVertical ? total.y : total.x;
	for (auto* node = scale.marks.first(); node != nullptr; node = CRulerScale::CMarkMap::next(node))
	{
		if (node->value.isEmpty())
			continue;
		CArray<CPoint>& points = hairlinePoints.findOrInsert(node->key)->value;
		CArray<double>* grid = nullptr;
		for (const CRulerMark& mark : node->value)
		{
			const double a = mark.position + origin;
			if (!isInsideClip(a, clip))
				continue;
			CPoint* point = points.add();
			point->x = static_cast<std::int32_t>(isVertical ? bx : snapPixel(a));
			point->y = static_cast<std::int32_t>(isVertical ? snapPixel(a) : by);
			// Fine marks get a hairline but no grid position.
			if (mark.isFine)
				continue;
			// The node is looked up at the first mark that needs it, so a level with only fine
			// marks adds none to the grid map.
			if (grid == nullptr)
				grid = &gridPositions.findOrInsert(node->key)->value;
			// The grid keeps the exact absolute coordinate, unlike the hairline point, which is
			// snapped to a whole pixel.
			grid->add(a);
		}
	}
}

std::int32_t CRuler::getGridPositions(CArray<double>& out) const
{
	// Any earlier content of the array is dropped. The positions come level by level, so they are
	// not sorted across levels.
	out.clear();
	for (auto* node = gridPositions.first(); node != nullptr; node = decltype(gridPositions)::next(node))
		for (double position : node->value)
			out.add(position);
	return out.count();
}

double CRuler::snapToMark(double position) const
{
	double best = position;
	// A start value larger than expected distances. With no marks the position comes back
	// unchanged. The comparison below is strict, so of two equally near marks the first one met
	// wins.
	double bestDistance = 999999.0;
	for (auto* node = scale.marks.first(); node != nullptr; node = CRulerScale::CMarkMap::next(node))
		for (const CRulerMark& mark : node->value)
		{
			const double distance = std::fabs(mark.position - position);
			if (distance < bestDistance)
			{
				bestDistance = distance;
				best = mark.position;
			}
		}
	return best;
}

void CRuler::fitCaptions(CRulerArea& area, double s)
{
	const std::int32_t wanted = scale.labels.count();
	// Surplus captions go from the front, so the ones kept are reused.
	while (area.captions.count() > wanted)
	{
		// The label area's captions are freed here by hand; removing the entry alone would leak
		// the object.
		zemDelete(area.captions[0]);
		area.captions.removeAt(0);
	}
	while (area.captions.count() < wanted)
	{
		// Only the settings that stay fixed are given at creation. Text, scale and box follow on
		// each layout in placeCaption, which relies on caption j belonging to label j.
		auto* caption = zemNew<CCaptionText>();
		caption->owner = &area;
		caption->fontObject = font;
		caption->textColorIndex = 0;
		caption->outlineColorIndex = -1;
		caption->alignH = labelTextAlign;
		caption->alignV = isVertical ? 0 : -1;
		caption->rightInset = 2.0;
		caption->scale = s;
		area.captions.add(caption);
		++captionsCreated;
	}
}

CString CRuler::chooseForm(const CString& text, bool shortForm)
{
	// A label may carry two forms split at the first semicolon: "Left;L" gives "Left" or, in short
	// form, "L". A text without one is used whole in both cases.
	const int split = text.find(";");
	if (split < 0)
		return text;
	return shortForm ? text.substring(split + 1, text.length() - split - 1) : text.substring(0, split);
}

bool CRuler::isShortForm(double bw, double s) const
{
	// Texts without a semicolon look the same in either form, so the answer matters only for
	// labels that carry both.
	if (!isChannelLabels || font == nullptr)
		return true;
	CCaptionText probe;
	probe.fontObject = font;
	probe.scale = s;
	// One answer holds for all labels, so long and short forms are not mixed on a ruler. A single
	// label that does not fit is enough to switch them all.
	for (const CRulerLabel* label : scale.labels)
	{
		const CString first = chooseForm(label->text, false);
		if (first.length() < 2)
			continue;
		// On a vertical ruler nothing is measured: any long form of two or more characters selects
		// the short forms.
		if (isVertical)
			return true;
		probe.text = first;
		double width = 0.0;
		double height = 0.0;
		probe.measure(width, height, false);
		if (width > bw)
			return true;
	}
	return false;
}

CErrorChain* CRuler::matchLabelReadouts()
{
	const std::int32_t wanted = scale.labels.count();
	// Surplus readouts are hidden, not deleted: their elements stay fixed for when labels return.
	for (std::int32_t i = wanted; i < labelReadouts.count(); ++i)
		labelReadouts[i]->setOpacity(0.0);
	while (labelReadouts.count() < wanted)
	{
		CAttrMap attrs;
		// The count before adding is the new readout's index, so the first one gets 0. Since
		// readouts are not removed here, index, element number and label number stay in step.
		attrs.findOrInsertCStr("element")->value.setInt(labelReadouts.count());
		// Created invisible, so it does not appear before placeReadout has given it a place.
		attrs.findOrInsertCStr("opacity")->value.setInt(0);
		attrs.findOrInsertCStr("title")->value.setFromString(CString());
		attrs.findOrInsertCStr("tab-group")->value.setFromString(getAttrString("tab-group"));
		if (isVertical)
			attrs.findOrInsertCStr("text-alignment-v")->value.setFromString(CString("center"));
		attrs.findOrInsertCStr("virtual-keyboard-tag")->value.setFromString(getAttrString("virtual-keyboard-tag"));
		CView* created = nullptr;
		if (CErrorChain* error = createChild(created, labelReadoutTag, CString("label"), true, &attrs))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		labelReadouts.add(created);
		// Grows together with labelReadouts, because placeReadout indexes both with the same
		// number. The empty string matches the empty title given above, so the first real text is
		// seen as a change.
		readoutTitles.add(CString());
		++labelReadoutsCreated;
	}
	return nullptr;
}

CErrorChain* CRuler::placeReadout(std::int32_t j, const CString& text, double x, double y, double bw, double bh, bool visible)
{
	CView* readout = labelReadouts[j];
	CString& title = *readoutTitles[j];
	// The cached title spares an attribute write on layouts that only move the readout.
	if (!title.equals(text))
	{
		title = text;
		// Titles may be channel names: stored as they are, never as references.
		if (CErrorChain* error = readout->setAttrLiteral(CString("title"), text, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		++readoutTitlesSet;
	}
	if (CViewArea* area = readout->viewArea())
	{
		area->setWidth(bw);
		area->setHeight(bh);
		area->setOuterBorderLeft(x);
		area->setOuterBorderTop(y);
	}
	readout->setOpacity(visible ? 1.0 : 0.0);
	return nullptr;
}

bool CRuler::isOutsideRuled(double x, double y, double bw, double bh, const CAreaRect& total) const
{
	// A box may stick out of the ruled view by up to 30% of its length along the ruler. For a
	// height of 10, a box starting 3 above the view is still shown and one starting 4 above is
	// not.
	if (isVertical)
		return y - total.y < -0.3 * bh || y + bh - (total.y + total.height) > 0.3 * bh;
	return x - total.x < -0.3 * bw || x + bw - (total.x + total.width) > 0.3 * bw;
}

bool CRuler::placeEndReadout(double position, double x, double y, double bw, double s)
{
	// Picks the readout by the scale end the label stands on; a label between the ends gets none.
	// If both ends fall on the same position, the maximum wins.
	CView* readout = isSamePosition(position, scale.maxPos) ? readoutMax.get()
		: isSamePosition(position, scale.farPos)            ? readoutMin.get()
															: nullptr;
	CViewArea* area = readout != nullptr ? readout->viewArea() : nullptr;
	if (area == nullptr || viewArea() == nullptr)
		return false;
	// The incoming corner is absolute, while the borders set below count from the ruler's own
	// area, so its origin is subtracted.
	const CAreaRect& own = viewArea()->totalRect();
	double left = x - own.x;
	double top = y - own.y;
	double width = bw;
	if (isMaxed)
	{
		// One offset moves the readout across the ruler and the other along it: left and top on a
		// vertical ruler, top and left on a horizontal one.
		const double inside = s * maxedReadoutOffsetInside;
		const double off = s * (readout == readoutMax.get() ? maxedReadoutOffsetMax : maxedReadoutOffsetMin);
		(isVertical ? left : top) -= inside;
		(isVertical ? top : left) += off;
		width += s * maxedReadoutWidthIncr;
	}
	area->setWidth(width);
	area->setOuterBorderLeft(left);
	area->setOuterBorderTop(top);
	// True means placed, not visible; the caller decides whether to show it.
	return true;
}

void CRuler::labelBoxCorner(double along, const CAreaRect& clip, double s, double& x, double& y) const
{
	// Needs a view area; layoutRuler has checked for one before labels are placed.
	const int placement = viewArea()->placement();
	const double shift = s * labelShift;
	const double thick = s * rulerSize;
	// Both start as the coordinate along the ruler, and the branches then overwrite the one across
	// it. With a clip edge at 300, shift 5, ruler size 40 and scale 1, a right-hand ruler gets x
	// 305, or 255 when maxed.
	x = along;
	y = along;
	// Maxed, the boxes lie inside the ruled view, along the ruler's edge of it.
	if (isVertical && isMaxed)
		x = placement == CViewArea::PlacementRight ? clip.x + clip.width - shift - thick : clip.x + shift;
	else if (isVertical)
		x = placement == CViewArea::PlacementRight ? clip.x + clip.width + shift : clip.x - shift - thick;
	else if (isMaxed)
		y = placement == CViewArea::PlacementBottom ? clip.y + clip.height - shift - thick : clip.y + shift;
	else
		y = placement == CViewArea::PlacementBottom ? clip.y + clip.height + shift : clip.y - shift - thick;
}

CErrorChain* CRuler::placeLabels(CRulerArea* area, const CAreaRect& total, const CAreaRect& clip, double s)
{
	if (isLabelReadouts)
	{
		if (CErrorChain* error = matchLabelReadouts())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	else if (area != nullptr)
		fitCaptions(*area, s);
	// Labels are shown either as readout views or as captions. With neither, the loop still moves
	// labels onto marks and places the end readouts.
	const bool hasCaptions = !isLabelReadouts && area != nullptr;
	// A box measures the ruler size across the ruler and the label size along it, so width and
	// height swap with the direction.
	const double bw = isVertical ? s * rulerSize : s * scale.labelSize;
	const double bh = isVertical ? s * scale.labelSize : s * rulerSize;
	const bool shortForm = isShortForm(bw, s);
	const double origin = isVertical ? total.y : total.x;
	CView* minReadout = readoutMin.get();
	CView* maxReadout = readoutMax.get();
	const bool hasEnds = minReadout != nullptr && maxReadout != nullptr;
	bool showEnds[2] = {false, false};
	CBoxUnion boxes;
	for (std::int32_t j = 0; j < scale.labels.count(); ++j)
	{
		CRulerLabel& label = *scale.labels[j];
		// Kept from before the snap: the end readouts are matched against the scale's exact ends,
		// and the nearest mark may lie slightly off them.
		const double ownPosition = label.position;
		label.position = snapToMark(label.position);
		const double a = label.position + origin;
		if (!isInsideClip(a, clip))
		{
			// The element of a label outside the clip is blanked, not skipped, since it may still
			// show what an earlier layout put there.
			if (isLabelReadouts)
				labelReadouts[j]->setOpacity(0.0);
			else if (hasCaptions)
				area->captions[j]->text = CString();
			continue;
		}
		double x = 0.0;
		double y = 0.0;
		// Steps back half a label so the box is centred on the mark. With a label size of 15 at
		// scale 1 that is 7, as the half pixel is dropped.
		labelBoxCorner(a - std::floor(0.5 * scale.labelSize * s), clip, s, x, y);
		const bool visible = !isMaxed || !isOutsideRuled(x, y, bw, bh, total);
		const CString text = chooseForm(label.text, shortForm);
		if (isLabelReadouts)
		{
			if (CErrorChain* error = placeReadout(j, text, x, y, bw, bh, visible))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		}
		else if (hasCaptions)
			placeCaption(*area->captions[j], visible ? text : CString(), x, y, bw, bh, s, boxes);
		if (hasEnds && placeEndReadout(ownPosition, x, y, bw, s) && (isHovered || isEditing))
			showEnds[isSamePosition(ownPosition, scale.maxPos) ? 1 : 0] = true;
	}
	// The end readouts show only while the pointer is over the ruler (or near them) or one is
	// edited; an end without a visible label stays hidden.
	if (minReadout != nullptr)
		minReadout->setOpacity(showEnds[0] ? 1.0 : 0.0);
	if (maxReadout != nullptr)
		maxReadout->setOpacity(showEnds[1] ? 1.0 : 0.0);
	if (!hasCaptions)
		return nullptr;
	if (CViewArea* areaRect = area->viewArea())
	{
		// The label area is fitted to the captions shown in this pass, and shrinks to nothing when
		// there are none.
		areaRect->setWidth(boxes.hasBox ? boxes.right - boxes.left : 0.0);
		areaRect->setHeight(boxes.hasBox ? boxes.bottom - boxes.top : 0.0);
		areaRect->setOuterBorderLeft(boxes.hasBox ? boxes.left : 0.0);
		areaRect->setOuterBorderTop(boxes.hasBox ? boxes.top : 0.0);
	}
	area->invalidate();
	return nullptr;
}

bool CRuler::prepareDraw()
{
	if (!isShowHairlines)
		return false;
	// Cleared first, so that a colour which can no longer be found is not replaced by the last
	// one; draw does nothing without a colour.
	hairlineColor = nullptr;
	CDynamicPalette* palette = colorSlots != nullptr ? colorSlots->effectivePalette() : nullptr;
	// The view's own colour ("color") draws the hairlines.
	if (palette != nullptr && !colorSlots->baseColor.isEmpty())
		hairlineColor = palette->findColor(colorSlots->baseColor, 0.0);
	return true;
}

void CRuler::draw(CSector& sector)
{
	if (!isShowHairlines || hairlineColor == nullptr || hairlineLengths.count() != 4)
		return;
	const double s = visualScale();
	// The gap between the ruled view's edge and the hairlines: 3 units, so 5 pixels at a scale of
	// 1.5.
	const auto o = static_cast<std::int32_t>(roundHalfAway(s * 3.0));
	const auto longest = static_cast<std::int32_t>(roundHalfAway(hairlineLengths[3] * s));
	const int placement = viewArea() != nullptr ? viewArea()->placement() : CViewArea::PlacementNone;
	for (auto* node = hairlinePoints.first(); node != nullptr; node = decltype(hairlinePoints)::next(node))
	{
		const std::int32_t level = node->key;
		// Marks of other levels have no length to look up.
		if (level < 0 || level > 3)
			continue;
		const auto len = static_cast<std::int32_t>(roundHalfAway(hairlineLengths[level] * s));
		// Moves shorter hairlines outward until all end on the same outer line. With longest 10
		// and length 4 the shift is 6. On the left, with the point at 100 and a gap of 3, the
		// short line covers 90 to 87 and the longest 96 to 87. Inward hairlines all start at the
		// gap instead.
		const std::int32_t d = isHairlineInward ? 0 : longest - len;
		for (const CPoint& p : node->value)
		{
			std::int32_t x0 = p.x;
			std::int32_t y0 = p.y;
			std::int32_t x1 = p.x;
			std::int32_t y1 = p.y;
			switch (placement)
			{
			case CViewArea::PlacementLeft:
				// Both end pixels belong to the line, so the two coordinates differ by the length
				// minus 1.
				x0 = p.x - o - 1 - d;
				x1 = p.x - o - len - d;
				break;
			case CViewArea::PlacementRight:
				x0 = p.x + o + d;
				x1 = p.x + o + len - 1 + d;
				break;
			case CViewArea::PlacementTop:
				y0 = p.y - o - d;
				y1 = p.y - o - len + 1 - d;
				break;
			case CViewArea::PlacementBottom:
				y0 = p.y + o + d;
				y1 = p.y + o + len - 1 + d;
				break;
			default:
				break;
			}
			drawStraightLine(sector, x0, y0, x1, y1, *hairlineColor, 255, 1.0);
		}
	}
}

} // namespace zem

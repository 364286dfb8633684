/*
 * Links a view into its tree and keeps its area, stacking order, opacity and repaint state. init
 * finds the nearest view above and builds the area on that view's area, so a parent must be
 * initialised before its children; the flags and z-order follow because they read the parent.
 * Later opacity and disabling changes are dropped when the value is the same; otherwise they
 * update the stored state, go down the child views and queue repaints in the layout graph.
 */
#include "UI/CViewBasePlacement.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "UI/CLayoutGraph.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/CWindowSharedData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zem {

ZEM_ERROR_SOURCE("UI/CViewBasePlacement");

namespace {

// Two doubles differ beyond rounding noise.
bool differs(double a, double b)
{
	// The tolerance is relative, the machine epsilon of double times both magnitudes: about
	// 4.4e-16 around 1. Two zeros are equal, while 0 and any other finite number differ.
	return std::fabs(a - b) > (std::fabs(a) + std::fabs(b)) * 2.2204460492503131e-16;
}

std::int32_t clampToInt32(std::int64_t value)
{
	// A plain cast would wrap large values around; here 3000000000 becomes 2147483647 and keeps
	// its place at the top.
	if (value > std::numeric_limits<std::int32_t>::max())
		return std::numeric_limits<std::int32_t>::max();
	if (value < std::numeric_limits<std::int32_t>::min())
		return std::numeric_limits<std::int32_t>::min();
	return static_cast<std::int32_t>(value);
}

} // namespace

CViewBasePlacement::~CViewBasePlacement()
{
	deleteViewArea();
}

void CViewBasePlacement::deleteViewArea()
{
	// The area was given this view as its handler, so it must go while the view still exists.
	// Clearing the pointer lets the method run again and lets the other methods see that there is
	// no area.
	zemDelete(m_viewArea);
	m_viewArea = nullptr;
}

double CViewBasePlacement::visualScale() const
{
	const CViewScale* scale = m_viewArea != nullptr ? m_viewArea->viewScale() : nullptr;
	return scale != nullptr ? scale->visualScale : 1.0;
}

// ---- Initialisation ----

CErrorChain* CViewBasePlacement::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Set before linkToParent makes the area, so the handler already has its flag and name when
	// the area first reports.
	isDebug = getAttrBool("debug");
	debugName = getFullName();
	const bool isRootView = getAttrBool("is-root-view");
	CWindowSharedData* shared = nullptr;
	// The pointer itself is not used; the lookup is there for its error, which ends init before
	// anything is linked.
	if (CErrorChain* error = findObjectChecked(CString("ui.window-shared-data"), shared))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = linkToParent(isRootView))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A root view got its flags and z-order in linkToParent. For the others initDynamic must come
	// before initZOrder, because childZOrder chooses its base and its offset by m_isDynamic.
	if (m_parentPlacement != nullptr)
	{
		initUnclipLevel();
		m_isDecorative = getAttrBool("is-decorative");
		initDynamic();
		initZOrder();
	}
	// The products need the parent link, so they come last.
	updateAccumulatedOpacity();
	updateAccumulatedDrawOpacity();
	return nullptr;
}

CErrorChain* CViewBasePlacement::linkToParent(bool isRootView)
{
	// The nearest ancestor that is a view: a view tree may hold plain objects between views.
	// Without one, or with "is-root-view", the view starts a tree of its own.
	m_parentPlacement = nullptr;
	for (CObject* o = getParent(); !isRootView && o != nullptr && m_parentPlacement == nullptr; o = o->getParent())
		m_parentPlacement = dynamic_cast<CViewBasePlacement*>(o);
	// A repeated init must not leak the area of the previous one.
	deleteViewArea();
	if (m_parentPlacement == nullptr)
	{
		m_viewArea = zemNew<CViewArea>(static_cast<CViewAreaUpdateHandler*>(this), nullptr, false);
		m_rootPlacement = this;
		m_isDecorative = getAttrBool("is-decorative");
		m_isDynamic = false;
		m_zOrder = 0;
		return nullptr;
	}
	m_rootPlacement = m_parentPlacement->m_rootPlacement;
	// The parent lacks these when its own init has not run or has failed. The view is then left
	// without an area.
	if (m_rootPlacement == nullptr || m_parentPlacement->m_viewArea == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
	m_isScrollable = getAttrBool("is-scrollable");
	m_viewArea = zemNew<CViewArea>(static_cast<CViewAreaUpdateHandler*>(this), m_parentPlacement->m_viewArea,
		m_isScrollable);
	return nullptr;
}

void CViewBasePlacement::initUnclipLevel()
{
	// A positive level counts up along descendants, a negative one is inherited; 0 and "0"
	// inherit nothing.
	const std::int32_t own = getAttrInt("unclip-level");
	// With no level of its own, a view under level 2 gets 3 and one under -1 gets -1. An own level
	// of 5 is set whatever the parent has.
	const int inherited = m_parentPlacement->m_viewArea->unclipLevel();
	if (own != 0)
		m_viewArea->setUnclipLevel(own);
	else if (inherited > 0)
		m_viewArea->setUnclipLevel(inherited + 1);
	else if (inherited < 0)
		m_viewArea->setUnclipLevel(inherited);
}

void CViewBasePlacement::initDynamic()
{
	m_isDynamic = m_parentPlacement->m_isDynamic || getAttrBool("is-dynamic");
	// Overrides both the view's own "is-dynamic" and the inherited flag; children initialised
	// later inherit the result.
	if (getAttrBool("is-force-non-dynamic"))
		m_isDynamic = false;
}

void CViewBasePlacement::initZOrder()
{
	const CString& text = getAttrString("z-index");
	bool found = false;
	const std::int64_t relative = relativeZOrder(text, found);
	m_zOrder = found && relative != -1 ? clampToInt32(relative) : childZOrder(text);
}

std::int64_t CViewBasePlacement::relativeZOrder(const CString& text, bool& found) const
{
	// Exactly "topmost " (lower case, one blank): above everything else.
	if (text.length() >= 8 && text.substring(0, 8).equals("topmost "))
	{
		found = true;
		// "topmost 3" gives 900300000. The sum is 64 bits wide, and from N = 12475 on the caller
		// clamps it to 2147483647.
		return kTopmostBase + kTopmostStep * text.substring(8, text.length() - 8).toInt(0);
	}
	// The text splits at the first blank into number and path. A text without a blank, such as
	// "5", is left to childZOrder.
	const int blank = text.find(CString(" "));
	if (blank < 0)
		return -1;
	const CString path = text.substring(blank + 1, text.length() - blank - 1);
	if (const auto* target = dynamic_cast<const CViewBasePlacement*>(findObject(path)))
	{
		found = true;
		// The target's z-order is read once and not followed later. A target that has not been
		// initialised still counts as 0.
		return std::int64_t(target->m_zOrder) + text.substring(0, blank).toInt(0);
	}
	char message[1024];
	std::snprintf(message, sizeof message, "Z-index target not found: %s", path.toNarrow().c_str());
	writeLogNamed(message, getFullName());
	return -1;
}

std::int32_t CViewBasePlacement::childZOrder(const CString& text) const
{
	// Later children lie above earlier ones, dynamic ones 500 above static ones, and the
	// children of a root view 100000 apart. Computed wide: large texts must not wrap around.
	const CViewBasePlacement* parent = m_parentPlacement;
	// The parent may set a separate base for its static or dynamic children; 0 or no attribute
	// means its own z-order.
	std::int64_t base = parent->getAttrInt(m_isDynamic ? "z-index-dynamic-childs" : "z-index-static-childs");
	if (base == 0)
		base = parent->m_zOrder;
	const std::int64_t count = parent->getChildCount();
	const bool parentIsRoot = parent->m_parentPlacement == nullptr;
	// With base 2000, count 3 and text "5", a static view gets 2000 + 3 + 5 + 1000 = 3008 and a
	// dynamic one 3508; under a root view 300000 is added. The count is taken during init, so a
	// view must be initialised before its next sibling is added if the two are to get different
	// places.
	const std::int64_t z = base + count + (parentIsRoot ? 100000 * count : 0) + text.toInt(0) + (m_isDynamic ? 1500 : 1000);
	return clampToInt32(z);
}

CErrorChain* CViewBasePlacement::updateLayout()
{
	if (m_viewArea == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(m_viewArea->update(), getFullName());
}

// ---- Repaint requests ----

void CViewBasePlacement::markFullyDirty()
{
	// Needs an area; invalidate checks for one before it calls this.
	preparedFrame = 0;
	needsPrepare = true;
	isFullyDirty = true;
	m_viewArea->graph()->queueRepaint(m_viewArea);
}

void CViewBasePlacement::invalidate()
{
	// Writing 0 while the renderer prepares the view would wipe out its mark of -1. A request for
	// a view that is not visible is dropped, not kept for later.
	if (preparedFrame < 0 || m_viewArea == nullptr || !m_viewArea->effectiveVisible())
		return;
	markFullyDirty();
}

void CViewBasePlacement::invalidateRect(double x, double y, double width, double height)
{
	if (preparedFrame < 0 || isFullyDirty || m_viewArea == nullptr || width < 0.00001 || height < 0.00001)
		return;
	preparedFrame = 0;
	needsPrepare = true;
	const CAreaRect& area = m_viewArea->totalRect();
	// Moves the rectangle by the area's origin: x 5, y 5 in an area at (100, 50) is stored as
	// (105, 55), the size unchanged.
	dirtyRects.add(CAreaRect{x + area.x, y + area.y, width, height});
	m_viewArea->graph()->queueRepaint(m_viewArea);
}

void CViewBasePlacement::invalidateSubtree()
{
	for (int i = 0; i < getChildCount(); ++i)
		if (auto* child = dynamic_cast<CViewBasePlacement*>(getChild(i)))
		{
			// The walk goes on below a child whose own request was dropped, since each view is
			// tested for itself.
			child->invalidate();
			child->invalidateSubtree();
		}
}

// ---- Disabling, hiding ----

CErrorChain* CViewBasePlacement::setDisabled(bool disabled)
{
	if (disabled == m_isDisabled)
		return nullptr;
	// The flag changes before the event, so whatever "mouse-exit" runs already sees the new value.
	// An error from it skips the repaint and the notice to the children.
	m_isDisabled = disabled;
	if (CErrorChain* error = runEvent(CString("mouse-exit")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidate();
	invalidateSubtree();
	return ZEM_PASS_UP_OBJ(updateDisabledState(), getFullName());
}

CErrorChain* CViewBasePlacement::updateDisabledState()
{
	for (int i = 0; i < getChildCount(); ++i)
		if (auto* child = dynamic_cast<CViewBasePlacement*>(getChild(i)))
			if (CErrorChain* error = child->updateDisabledState())
				return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrIsDisabled(CAttrValue& value)
{
	return ZEM_PASS_UP_OBJ(setDisabled(value.getBool()), getFullName());
}

CErrorChain* CViewBasePlacement::attrIsHidden(CAttrValue& value)
{
	const bool hidden = value.getBool();
	// Returning when the area is already in the wanted state keeps onVisibilityChanged to real
	// changes.
	if (m_viewArea == nullptr || m_viewArea->isShown() == !hidden)
		return nullptr;
	// What lay under a static view shows again; dynamic views are drawn apart.
	if (hidden && !m_isDynamic && m_rootPlacement != nullptr)
		m_rootPlacement->invalidateSectors(m_viewArea->totalRect(), this);
	m_viewArea->setVisible(!hidden);
	// With this attribute the area is still hidden or shown, but onVisibilityChanged is not
	// called.
	if (getAttrBool("is-weak-hide"))
		return nullptr;
	return ZEM_PASS_UP_OBJ(onVisibilityChanged(), getFullName());
}

CErrorChain* CViewBasePlacement::attrIsVisible(CAttrValue& value)
{
	// Kept as the inverse in "is-hidden": true writes 0 and false writes 1.
	return ZEM_PASS_UP_OBJ(setAttrInt(CString("is-hidden"), value.getBool() ? 0 : 1, true), getFullName());
}

// ---- Opacity ----

void CViewBasePlacement::updateAccumulatedOpacity()
{
	const double product = m_opacity * (m_parentPlacement != nullptr ? m_parentPlacement->m_accumulatedOpacity : 1.0);
	// An unchanged product ends the walk: under a parent whose product is 0, going from 0.3 to 0.7
	// keeps 0, and the views below need no update.
	if (!differs(product, m_accumulatedOpacity))
		return;
	m_accumulatedOpacity = product;
	// A child with another parent link, such as one with "is-root-view", does not take part in
	// this product and is passed over.
	for (int i = 0; i < getChildCount(); ++i)
		if (auto* child = dynamic_cast<CViewBasePlacement*>(getChild(i)); child != nullptr && child->m_parentPlacement == this)
			child->updateAccumulatedOpacity();
}

void CViewBasePlacement::updateAccumulatedDrawOpacity()
{
	const double product =
		m_drawOpacity * (m_parentPlacement != nullptr ? m_parentPlacement->m_accumulatedDrawOpacity : 1.0);
	if (!differs(product, m_accumulatedDrawOpacity))
		return;
	m_accumulatedDrawOpacity = product;
	for (int i = 0; i < getChildCount(); ++i)
		if (auto* child = dynamic_cast<CViewBasePlacement*>(getChild(i)); child != nullptr && child->m_parentPlacement == this)
			child->updateAccumulatedDrawOpacity();
}

void CViewBasePlacement::setOpacity(double opacity)
{
	if (!differs(opacity, m_opacity))
		return;
	m_opacity = opacity;
	// The product is brought up to date before the repaint is requested.
	updateAccumulatedOpacity();
	invalidate();
}

void CViewBasePlacement::setDrawOpacity(double opacity)
{
	if (!differs(opacity, m_drawOpacity))
		return;
	m_drawOpacity = opacity;
	updateAccumulatedDrawOpacity();
	invalidate();
}

CErrorChain* CViewBasePlacement::attrOpacity(CAttrValue& value)
{
	// "0.5" or "50%"; no number is 0.
	const CString& text = value.getString();
	double opacity = 0.0;
	// "50%" gives 50 × 0.01 = 0.5, and "150%" gives 1.5, which the clamp below cuts to 1.
	if (text.length() > 0 && text.charAt(text.length() - 1) == U'%')
		opacity = text.substring(0, text.length() - 1).toDouble(nullptr, 0.0) * 0.01;
	else
		opacity = text.toDouble(nullptr, 0.0);
	setOpacity(std::clamp(opacity, 0.0, 1.0));
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrDrawOpacity(CAttrValue& value)
{
	bool ok = false;
	double opacity = value.getDouble(&ok);
	// A value that is no number means fully opaque here, while for "opacity" it means 0.
	if (!ok)
		opacity = 1.0;
	setDrawOpacity(std::clamp(opacity, 0.0, 1.0));
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrOffsetX(CAttrValue& value)
{
	// On a view that does not scroll the offset is ignored without an error.
	if (m_viewArea != nullptr && m_viewArea->isScrollable())
		m_viewArea->setOffsetX(value.getDouble());
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrOffsetY(CAttrValue& value)
{
	if (m_viewArea != nullptr && m_viewArea->isScrollable())
		m_viewArea->setOffsetY(value.getDouble());
	return nullptr;
}

} // namespace zem

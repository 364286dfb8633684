/*
 * Sets a view up, tears it down and answers its colour, image and palette changes. The work runs
 * in stages: init binds the shared window data, obtains a colour table and finds the root and
 * parent views; postInit updates the compact size; initChilds lets the root lay out the tree and
 * then announces that the view is ready. The root view holds the sector map, and the other views
 * reach it through rootView. Failures travel up as error chains tagged with the view's full name,
 * and null means success.
 */
#include "UI/CView.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDynamicPalette.h"
#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CImageSetObject.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/CView");

// Deletes what the view owns: popup path, draw regions and sector map. The colour table is
// released instead, since other views may share it; imageSet, parentView and rootView are only
// borrowed and stay untouched.
CView::~CView()
{
	zemDelete(localPopupPath);
	localPopupPath = nullptr;
	for (CDrawRegion* region : drawRegions)
		zemDelete(region);
	drawRegions.clear();
	CColorSlotTable::release(colorSlots);
	zemDelete(sectorMap);
	sectorMap = nullptr;
}

CErrorChain* CView::init()
{
	if (CErrorChain* error = CViewBaseCtlEvents::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const bool isRoot = parentPlacement() == nullptr;
	if (isRoot)
	{
		// A repeated init replaces the map instead of leaking the earlier one.
		zemDelete(sectorMap);
		sectorMap = zemNew<CSectorMap>();
	}
	m_sharedData.bind(this, CString("ui.window-shared-data"), emptyString, nullptr, emptyString);
	CWindowSharedData* shared = nullptr;
	// Only the error of this lookup matters: init stops here if it fails, while later reads go
	// through m_sharedData.
	if (CErrorChain* error = findObjectChecked(CString("ui.window-shared-data"), shared))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isAutoRatioX = getAttrBool("is-auto-ratio-x");
	isAutoRatioY = getAttrBool("is-auto-ratio-y");
	debugArea = false;
	// Has to come before the disabled names and the palette, which both dereference colorSlots.
	if (CErrorChain* error = initColorSlots())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!getAttrString("disabled-color").isEmpty())
		colorSlots->setDisabledNames(getAttrString("disabled-color"));
	rootView = dynamic_cast<CView*>(rootPlacement());
	if (rootView == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CView_init_NoRootView Unable to find root view.");
	if (isRoot)
	{
		CDynamicPalette* palette = nullptr;
		if (CErrorChain* error = findObjectChecked(CString("ui.palette"), palette))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (!isColorShared)
			colorSlots->setPalette(palette);
		listenObject(palette->getFullName(), CString("dynamic-palette-updated"), CString("dynamic-palette-updated"));
		parentView = nullptr;
	}
	else
	{
		// A view below the root needs a CView as its direct parent; a parent of another type fails
		// init.
		parentView = dynamic_cast<CView*>(getParent());
		if (parentView == nullptr)
			return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CView_init_NoSectorMap Unable to find sector map.");
	}
	// These two calls take the first region indexes, 0 and 1, so setDrawRegion starts at 2.
	addDrawRegion();
	addDrawRegion();
	// Needs rootView, hence its place after the lookup. A shared table is left as its owner
	// configured it.
	if (!isColorShared)
		applyColorSlotNames();
	return nullptr;
}

CErrorChain* CView::initColorSlots()
{
	const CString& sharedName = getAttrString("shared-color");
	// A root view ignores "shared-color" and gets a table of its own.
	if (parentPlacement() != nullptr && !sharedName.isEmpty())
	{
		auto* owner = dynamic_cast<CView*>(findObject(sharedName));
		// The owner must already have its table, so it has to be initialised before the views that
		// share from it.
		if (owner == nullptr || owner->colorSlots == nullptr)
			return ZEM_ERROR(nullptr, "@zemstr_CView_init_NoSharedColor Unable to find shared color.");
		CColorSlotTable::release(colorSlots);
		colorSlots = owner->colorSlots->share();
		isColorShared = true;
		return nullptr;
	}
	CColorSlotTable::release(colorSlots);
	colorSlots = zemNew<CColorSlotTable>(getFullName());
	isColorShared = false;
	return nullptr;
}

void CView::applyColorSlotNames()
{
	colorSlots->rootTable = rootView->colorSlots;
	colorSlots->setBaseColor(CString("Panel"));
	const CViewStateRecord* record = stateRecord();
	colorSlots->selectState(record != nullptr ? record->colorState : emptyString);
	const CString& slots = getAttrString("color-slots");
	if (slots.isEmpty())
		return;
	CStringList pieces;
	slots.split(pieces, '|', false, true);
	// The position of a piece is its slot index, and "." keeps a position without naming it:
	// "A|.|B" names slot 0 "A" and slot 2 "B", while slot 1 gets emptyString.
	for (int i = 0; i < pieces.count(); ++i)
		colorSlots->setSlotName(i, pieces[i]->equals(".") ? emptyString : *pieces[i]);
}

CErrorChain* CView::postInit()
{
	if (CErrorChain* error = CViewBaseCtlEvents::postInit())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateCompactSize(), getFullName());
}

CErrorChain* CView::initChilds()
{
	if (CErrorChain* error = CViewBaseCtlEvents::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (rootView == this)
	{
		// The renderer hears "content-ready" only after the layout has succeeded, and the root's
		// own "view-ready" follows both.
		if (CErrorChain* error = updateLayout())
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CWindowRenderer* renderer = getWindowRenderer())
			if (CErrorChain* error = renderer->runEvent(CString("content-ready")))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("view-ready"), false), getFullName());
}

void CView::detachFromParent()
{
	CColorSlotTable::release(colorSlots);
	// Leaves the root's sector map before the base class detaches, while the area and root are
	// still at hand. The root itself skips this step.
	if (viewArea() != nullptr && rootView != nullptr && rootView != this && rootView->sectorMap != nullptr)
		rootView->sectorMap->removeView(this, viewArea()->clipRect());
	CViewBaseCtlEvents::detachFromParent();
}

CWindowRenderer* CView::getWindowRenderer() const
{
	// Until init has set rootView, the view stands in as its own root.
	const CView* root = rootView != nullptr ? rootView : this;
	const CString& name = root->getAttrString("window");
	if (name.isEmpty())
		return nullptr;
	return dynamic_cast<CWindowRenderer*>(root->findObject(name));
}

CHIDInfo* CView::getHIDInfo() const
{
	CWindowSharedData* shared = getSharedData();
	// Points into the shared data, so it must not be kept beyond that object's life.
	return shared != nullptr ? &shared->hidInfo : nullptr;
}

double CView::getCurrentTime() const
{
	const CWindowSharedData* shared = getSharedData();
	// Returns the stored frame time rather than reading a clock.
	return shared != nullptr ? shared->frameTime : 0.0;
}

const CColor* CView::getColor(int index)
{
	if (colorSlots == nullptr)
		return nullptr;
	// Must precede the read, so that a table marked dirty is resolved first.
	colorSlots->update();
	return colorSlots->getColor(index);
}

CErrorChain* CView::notifyUpdateScroller()
{
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("update-scroller"), false), getFullName());
}

void CView::listenRenderEvent(const CString& handlerName)
{
	if (CWindowRenderer* renderer = getWindowRenderer())
		listenObject(renderer->getFullName(), CString("render"), handlerName);
}

CView* CView::findVerticalScrollBar()
{
	return isScrollable() ? dynamic_cast<CView*>(findObject(CString(".scroller-v.bar"))) : nullptr;
}

CErrorChain* CView::forwardMouseWheel(CAttrMap& params)
{
	CView* bar = findVerticalScrollBar();
	// Without a bar the wheel event ends here and counts as success.
	if (bar == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(bar->runEvent(CString("mouse-wheel"), params), getFullName());
}

CErrorChain* CView::attrColor(CAttrValue& value)
{
	// A shared table also colours its owner, so a sharing view must not change the base colour.
	if (isColorShared || colorSlots == nullptr)
		return nullptr;
	colorSlots->setBaseColor(value.getString());
	invalidate();
	return nullptr;
}

CErrorChain* CView::attrDebugArea(CAttrValue& value)
{
	const bool flag = value.getBool();
	if (flag == debugArea)
		return nullptr;
	debugArea = flag;
	invalidate();
	return nullptr;
}

CErrorChain* CView::attrImageSet(CAttrValue& /*value*/)
{
	CImageSetObject* object = nullptr;
	if (CErrorChain* error = findObjectByAttr(CString("image-set"), object, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// An attribute that finds no object clears the image set without an error.
	imageSet = object != nullptr ? object->imageSet : nullptr;
	invalidate();
	return nullptr;
}

CErrorChain* CView::attrImageSetRange(CAttrValue& /*value*/)
{
	// The error is held back so that the view is repainted even when the size update fails.
	CErrorChain* error = updateCompactSize();
	invalidate();
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

CErrorChain* CView::onDynamicPaletteUpdated()
{
	// Only marks the table; the colours are resolved at its next update, for instance in getColor.
	if (colorSlots != nullptr)
		colorSlots->isDirty = true;
	invalidate();
	return nullptr;
}

CErrorChain* CView::onRequestViewAreaUpdates()
{
	// Just records the request, so repeated requests collapse into one flag.
	isViewAreaUpdateRequested = true;
	return nullptr;
}

} // namespace zem

// The window's two scales: e, layout pixels per point (the backing scale, or 2 in retina
// mode), and f = V × e, layout pixels per design unit, with V the editor's visual scale.
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CErrorChain.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/CWindowRenderer.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowRenderer");

namespace {

// The smallest backing scale taken as real; below it the system reported none.
constexpr double kMinBackingScale = 0.01;

bool isUsableScale(double scale)
{
	return std::isfinite(scale) && scale > 0.0;
}

// Attributes whose sizes the views turn into pixels with the visual scale when they are set.
const char* const kVisualScaleAttributes[] = {"width", "height", "min-width", "min-height", "max-width", "max-height",
	"compact-width", "compact-height", "scroller-width", "scroller-height", "outer-border", "inner-border", "spread"};

// Sets the scaled attributes of every view below the object again, down to the root views
// of other windows (which follow their own scale).
CErrorChain* rescaleViews(CObject* object)
{
	for (int i = 0; i < object->getChildCount(); ++i)
	{
		CObject* child = object->getChild(i);
		auto* view = dynamic_cast<CView*>(child);
		if (view == nullptr)
		{
			if (CErrorChain* error = rescaleViews(child))
				return error;
			continue;
		}
		if (view->getAttrBool("is-root-view"))
			continue;
		for (const char* name : kVisualScaleAttributes)
			if (CAttrValue* value = view->getAttrs().findValueCStr(name))
				if (CErrorChain* error = view->runAttrHandler(CString(name), *value, true))
					return ZEM_PASS_UP_OBJ(error, view->getFullName());
		if (CErrorChain* error = rescaleViews(view))
			return error;
	}
	return nullptr;
}

} // namespace

double CWindowRenderer::getVisualScale() const
{
	const CObject* root = this;
	while (root->getParent() != nullptr)
		root = root->getParent();
	const double visual = root->getAttrDouble("VisualScale");
	if (visual != 0.0 && isUsableScale(visual))
		return visual;
	CAppData* local = CAppData::getLocalScope();
	if (local == nullptr)
		return 1.0;
	bool ok = false;
	const double stored = loadAppDataString(*local, CString("ui-scale"), CString("1.0")).toDouble(&ok);
	// A damaged setting (not a number, zero, negative) would make the editor unusable.
	return ok && isUsableScale(stored) ? stored : 1.0;
}

double CWindowRenderer::windowScale() const
{
	const CViewArea* area = rootView != nullptr ? rootView->viewArea() : nullptr;
	const CViewScale* record = area != nullptr ? area->viewScale() : nullptr;
	return record != nullptr && isUsableScale(record->backingScale) ? record->backingScale : 1.0;
}

double CWindowRenderer::pixelScale() const
{
	const CViewArea* area = rootView != nullptr ? rootView->viewArea() : nullptr;
	const CViewScale* record = area != nullptr ? area->viewScale() : nullptr;
	return record != nullptr && isUsableScale(record->pixelScale) ? record->pixelScale : 1.0;
}

CErrorChain* CWindowRenderer::updateWindowScale(bool isStartUp)
{
	const double visual = getVisualScale();
	double backing = 1.0;
	if (!isStartUp && nativeWindow != nullptr && backingScale > kMinBackingScale)
		backing = backingScale;
	double e = backing;
	CWindowSharedData* shared = sharedData.get();
	if (CWindowRenderer* main = shared != nullptr ? shared->getMainWindow() : nullptr)
		e = main->getAttrBool("is-retina-mode") ? 2.0 : backing;
	else if (isMainWindow)
		e = getAttrBool("is-retina-mode") ? 2.0 : backing;
	const double f = visual * e;

	CViewArea* area = rootView != nullptr ? rootView->viewArea() : nullptr;
	CViewScale* record = area != nullptr ? area->viewScale() : nullptr;
	if (record == nullptr)
		return nullptr;
	if (!isStartUp && record->backingScale == e && record->pixelScale == f)
		return nullptr;
	record->backingScale = e;
	record->inverseBackingScale = 1.0 / e;
	record->pixelScale = f;
	record->inversePixelScale = 1.0 / f;
	area->setScales(f, e);
	// Fixed sizes were turned into pixels when they were set: the views that exist already
	// set them again at the new scale (those made later read the record).
	if (record->visualScale != f)
	{
		record->visualScale = f;
		for (const char* name : kVisualScaleAttributes)
			if (CAttrValue* value = rootView->getAttrs().findValueCStr(name))
				if (CErrorChain* error = rootView->runAttrHandler(CString(name), *value, true))
					return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = rescaleViews(rootView))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (isStartUp)
		return nullptr;
	if (CErrorChain* error = restoreWindowPosition())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = rootView->updateLayout())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = updateWindowPlacement())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	rootView->invalidate();
	return nullptr;
}

CErrorChain* CWindowRenderer::attrIsRetinaMode(CAttrValue& value)
{
	const bool isRetina = value.getBool();
	CWindowSharedData* shared = sharedData.get();
	if (shared != nullptr && shared->getMainWindow() == this)
	{
		// Every other window follows the main window, in list order; entries of windows gone
		// read as none and are passed over.
		for (int i = 0; i < shared->windowCount(); ++i)
		{
			CWindowRenderer* window = shared->getWindow(i);
			if (window == nullptr || window == this)
				continue;
			if (CErrorChain* error = window->setAttrInt(CString("is-retina-mode"), isRetina ? 1 : 0, true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		}
	}
	return ZEM_PASS_UP_OBJ(updateWindowScale(false), getFullName());
}

CErrorChain* CWindowRenderer::onUpdatePixelSize()
{
	isLayerSetupPending = true;
	return ZEM_PASS_UP_OBJ(updateWindowScale(false), getFullName());
}

CErrorChain* CWindowRenderer::onUpdateWindowBounds(CAttrMap& params)
{
	if (CErrorChain* error = updateWindowPlacement())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAttrValue* isWinsize = params.findValueCStr("is-winsize");
	bool ok = false;
	const bool constrain = isWinsize != nullptr && isWinsize->getBool(&ok) && ok;
	return constrain ? ZEM_PASS_UP_OBJ(constrainWindow(), getFullName()) : nullptr;
}

CErrorChain* CWindowRenderer::onUpdateWindowScale(CAttrMap& params)
{
	CAttrValue* mode = params.findValueCStr("mode");
	bool ok = false;
	const std::int32_t value = mode != nullptr ? mode->getInt(&ok) : 0;
	if (ok && value == 1)
	{
		storeWindowPosition();
		return nullptr;
	}
	if (ok && value == 2)
		return ZEM_PASS_UP_OBJ(updateWindowScale(false), getFullName());
	return ZEM_ERROR(nullptr, "@zemstr_CWindowRenderer_onUpdateWindowScale_InvalidMode Invalid mode.");
}

} // namespace zem

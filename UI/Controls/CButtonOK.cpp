#include "UI/Controls/CButtonOK.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CViewArea.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CButtonOK");

CButtonOK::~CButtonOK()
{
	timer.reset();
}

CErrorChain* CButtonOK::onShowOkTitle()
{
	if (isShowingOk)
		return nullptr;
	savedTitle = getAttrString("title");
	savedWidth = getAttrString("width");
	// The shorter title must not shrink a "compact" button: its present width stays.
	const CViewArea* area = viewArea();
	const double scale = visualScale();
	const double width = area != nullptr ? area->totalRect().width / (scale > 0.0 ? scale : 1.0) : 0.0;
	if (CErrorChain* error = setAttrDouble(CString("width"), width, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = setAttr(CString("title"), getAttrString("ok-title"), true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAttrMap initAttrs;
	initAttrs.findOrInsertCStr("interval")->value.setDouble(getAttrDouble("ok-title-timeout"));
	CIntervalTimer* child = nullptr;
	// "timer-tag" names a tag ("ui:interval-timer") as often as a template: either will do; what
	// makes no interval timer would never end the acknowledgement and fails.
	if (CErrorChain* error =
			createChild(child, getAttrString("timer-tag"), CString("ok-wait-timer"), false, &initAttrs))
	{
		// Without a timer nothing would ever end the acknowledgement: the title and width go back
		// at once, and the failure is reported.
		CErrorChain::logAndRelease(restoreTitleAndWidth());
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	timer.bind(this, child->getFullName(), CString(), this, CString());
	timer.setRequired(true);
	timer.listenEvent(CString("tick"), CString("hide-ok-title"));
	isShowingOk = true;
	return nullptr;
}

CErrorChain* CButtonOK::restoreTitleAndWidth()
{
	if (CErrorChain* error = setAttr(CString("title"), savedTitle, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setAttr(CString("width"), savedWidth, true), getFullName());
}

CErrorChain* CButtonOK::onHideOkTitle()
{
	if (CIntervalTimer* running = timer.get())
	{
		running->releaseBridged();
		timer.reset();
	}
	if (CErrorChain* error = restoreTitleAndWidth())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isShowingOk = false;
	return nullptr;
}

} // namespace zem

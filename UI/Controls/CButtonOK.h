#pragma once

#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CIntervalTimer.h"
#include "UI/Controls/CButton.h"

namespace zem {

// A button that acknowledges a one-shot action ("ui:button-ok"): "show-ok-title" puts "ok-title"
// in place of its title for "ok-title-timeout" seconds, keeping its width, and the first tick of
// its timer ("timer-tag", a child "ok-wait-timer") raises "hide-ok-title", which puts the title
// and width back and disposes of the timer. Main thread.
class CButtonOK : public CButton
{
public:
	~CButtonOK() override;

	[[nodiscard]] virtual CErrorChain* onHideOkTitle(); ZEM_HANDLER_LINE(onHideOkTitle)
	// A second request while acknowledging changes nothing (the timer is not restarted).
	[[nodiscard]] virtual CErrorChain* onShowOkTitle(); ZEM_HANDLER_LINE(onShowOkTitle)

	bool isShowingOkTitle() const { return isShowingOk; }
	CIntervalTimer* getTimer() { return timer.get(); }

private:
	// The saved title and width back, whatever failed before.
	[[nodiscard]] CErrorChain* restoreTitleAndWidth();

	bool isShowingOk = false;
	CString savedTitle;
	CString savedWidth;
	CTarget<CIntervalTimer*> timer;
};

} // namespace zem

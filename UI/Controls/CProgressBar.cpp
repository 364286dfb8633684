/*
 * Shows the progress of a task that occupies the main thread by servicing the window's events from
 * inside the task's own reports. open() creates the window; the task then calls
 * setCurrentProgress(), which sets the bar, waits while paused and lets events through. The cancel
 * and pause handlers just change flags, so the task has to look at isCancelled between reports.
 * The window can go away during a report: closedFlag tells the task, and alive tells the method
 * still running.
 */
#include "UI/Controls/CProgressBar.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CProgressBar");

namespace {

// Events dispatched per report: enough to keep the window alive, few enough not to stall the task.
constexpr int kEventsPerReport = 10;

} // namespace

CProgressBar::~CProgressBar()
{
	overallBarFill.reset();
	currentBarFill.reset();
}

CErrorChain* CProgressBar::open(
	CView* opener, CProgressBar*& window, const CString& title, bool doShowPauseButton, bool doShowOverallProgress)
{
	window = nullptr;
	// A null opener is not reported as an error, so the caller has to test window as well as the
	// result.
	if (opener == nullptr)
		return nullptr;
	CAttrMap attrs;
	attrs.findOrInsertCStr("title")->value.setFromString(title);
	attrs.findOrInsertCStr("opener")->value.setFromString(opener->getFullName());
	// An opener without a root view serves as the root itself.
	CView* root = opener->getRootView() != nullptr ? opener->getRootView() : opener;
	CWindowRenderer* renderer = nullptr;
	if (CErrorChain* error = root->findObjectByAttr(CString("window"), renderer, true))
		return ZEM_PASS_UP(error);
	attrs.findOrInsertCStr("window-x")->value.setDouble(renderer->getAttrDouble("actual-x"));
	attrs.findOrInsertCStr("window-y")->value.setDouble(renderer->getAttrDouble("actual-y"));
	attrs.findOrInsertCStr("do-show-overall-progress")->value.setInt(doShowOverallProgress ? 1 : 0);
	attrs.findOrInsertCStr("do-show-pause-button")->value.setInt(doShowPauseButton ? 1 : 0);
	CProgressBar* created = nullptr;
	CErrorChain* error =
		opener->createChild(created, CString("ui:progress-bar"), CString("progress-bar"), true, &attrs);
	if (error == nullptr)
		window = created;
	return ZEM_PASS_UP(error);
}

CErrorChain* CProgressBar::init()
{
	if (CErrorChain* error = CWinDrag::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	closedFlag = nullptr;
	isCancelled = false;
	isPaused = false;
	return nullptr;
}

CErrorChain* CProgressBar::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	currentBarFill.bind(this, CString(), CString(), nullptr, CString("path-current-bar-fill"));
	currentBarFill.setRequired(true);
	overallBarFill.bind(this, CString(), CString(), nullptr, CString("path-overall-bar-fill"));
	overallBarFill.setRequired(true);
	return nullptr;
}

CErrorChain* CProgressBar::deinit()
{
	// Both are set before the base class is taken down. closedFlag points to the task's own memory
	// and is null after close(); alive is shared with a report that may still be on the stack.
	if (closedFlag != nullptr)
		*closedFlag = true;
	*alive = false;
	return ZEM_PASS_UP_OBJ(CWinDrag::deinit(), getFullName());
}

CString CProgressBar::widthText(double fraction)
{
	// A third gives 333333.33, rounded to 333333 and printed with four decimals as "33.3333%".
	return CString::fromFixed(roundToInt64(fraction * 100.0 * 10000.0), 4) + "%";
}

CErrorChain* CProgressBar::setFillWidth(CTarget<CView*>& fill, double fraction)
{
	CView* view = fill.getChecked();
	if (view == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(view->setAttr(CString("width"), widthText(fraction), true), getFullName());
}

void CProgressBar::cancel()
{
	// Clearing isPaused is what ends the wait loop in setCurrentProgress(); otherwise a task
	// cancelled while paused would go on waiting.
	isCancelled = true;
	isPaused = false;
}

CErrorChain* CProgressBar::setCurrentProgress(double fraction)
{
	// Without the bar's view the report ends here, before any event is serviced and without
	// waiting for a pause to end.
	if (currentBarFill.getChecked() == nullptr)
		return nullptr;
	if (CErrorChain* error = setFillWidth(currentBarFill, fraction))
		return error;
	CWindowSharedData* shared = getSharedData();
	if (shared == nullptr)
		return nullptr;
	// The loop may take this window down; the task then learns it through its closed flag.
	const std::shared_ptr<bool> stillAlive = alive;
	// Called from inside the loop's own dispatch nothing could resume the task: no waiting there.
	bool windowsLeft = true;
	while (windowsLeft && isPaused && !shared->isInDispatch())
	{
		windowsLeft = shared->runModalLoop(true, kEventsPerReport);
		// isPaused and cancel() belong to this object, so the local share has to be tested after
		// each run of the loop, before any member is used again.
		if (!*stillAlive)
			return nullptr;
	}
	// Unlike the loop above, this run does not wait: it handles what is pending. It also follows a
	// pause that has just ended.
	if (windowsLeft)
		windowsLeft = shared->runModalLoop(false, kEventsPerReport);
	if (!*stillAlive)
		return nullptr;
	// With no window left nobody can press cancel any more, so the task is told to stop this way.
	if (!windowsLeft)
		cancel();
	return nullptr;
}

CErrorChain* CProgressBar::setOverallProgress(double fraction)
{
	return setFillWidth(overallBarFill, fraction);
}

CErrorChain* CProgressBar::setCurrentCaption(const CString& text)
{
	return ZEM_PASS_UP_OBJ(setAttr(CString("current-caption"), text, true), getFullName());
}

CErrorChain* CProgressBar::close()
{
	// The window goes later, at the renderer's close: by then the caller may have freed its flag.
	if (closedFlag != nullptr)
		*closedFlag = true;
	closedFlag = nullptr;
	return ZEM_PASS_UP_OBJ(runEvent(CString("close-window")), getFullName());
}

CErrorChain* CProgressBar::onCancelPressed()
{
	cancel();
	return nullptr;
}

CErrorChain* CProgressBar::onPauseToggle()
{
	// The wait loop tests this after each run, so a second press lets the paused task go on.
	isPaused = !isPaused;
	return nullptr;
}

} // namespace zem

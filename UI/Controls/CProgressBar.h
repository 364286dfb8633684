#pragma once

#include <memory>

#include "Core/CTarget.h"
#include "UI/Controls/CWinDrag.h"

namespace zem {

// A small draggable window for a long task that runs on the main thread: a current bar, an
// optional overall bar, a caption of the current step and optional pause and cancel buttons.
// The task reports its progress here; between reports the window services pending events so
// that the user can pause or cancel. Opened from the run-time template "ui:progress-bar" by
// open(). Main thread only.
class CProgressBar : public CWinDrag
{
public:
	CProgressBar() = default;
	~CProgressBar() override;

	// Creates the child "progress-bar" of the opener from the template, at the position of the
	// opener's window. The out pointer stays null when that fails.
	[[nodiscard]] static CErrorChain* open(CView* opener, CProgressBar*& window, const CString& title,
		bool doShowPauseButton, bool doShowOverallProgress);

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;
	[[nodiscard]] CErrorChain* deinit() override;

	// Sets the current bar's width to the fraction (no clamping), then services at most ten
	// pending events, and while paused waits for events; with no window left open the task
	// counts as cancelled.
	[[nodiscard]] CErrorChain* setCurrentProgress(double fraction);
	// The overall bar; never services events or waits.
	[[nodiscard]] CErrorChain* setOverallProgress(double fraction);
	[[nodiscard]] CErrorChain* setCurrentCaption(const CString& text);
	// Sets the task's flag and forgets it, then closes the window ("close-window"), which goes
	// later: the caller may free its flag once this returns.
	[[nodiscard]] CErrorChain* close();

	// The window's cancel and pause controls ("cancel-pressed", "pause-toggle").
	[[nodiscard]] virtual CErrorChain* onCancelPressed(); ZEM_HANDLER_LINE(onCancelPressed)
	[[nodiscard]] virtual CErrorChain* onPauseToggle(); ZEM_HANDLER_LINE(onPauseToggle)

	// "12.3456%": fraction × 100 with four decimals, rounded half away from zero.
	static CString widthText(double fraction);

	CTarget<CView*> currentBarFill;
	// The task's flag, set to true by close() or when the window is taken down otherwise; may
	// stay null.
	bool* closedFlag = nullptr;

	// Cancelling always clears isPaused too.
	bool isCancelled = false;
	bool isPaused = false;
	CTarget<CView*> overallBarFill;

private:
	[[nodiscard]] CErrorChain* setFillWidth(CTarget<CView*>& fill, double fraction);
	void cancel();
	// False once the window is taken down. A report that runs the modal loop holds a share of it:
	// the loop may take this window down, after which the report must not touch it.
	std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace zem

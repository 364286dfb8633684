// Where a window of the editor is: its native window, its alignment to the view that opened it,
// keeping it on screen, and the positions stored in application data. Screen points, origin at
// the top left (X root coordinates, so no flip is needed).
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "Core/CZemMemAllocator.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CNativeScreens.h"
#include "Platform/CX11Window.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowRenderer");

namespace {

// Points kept free at the screen's top and bottom when a popup chooses its side: on a screen from
// 0 to 1080 it may reach down to 1030 and start no higher than 50.
constexpr double kFlipMargin = 50.0;

std::int32_t roundToInt(double value)
{
	return static_cast<std::int32_t>(roundHalfAway(value));
}

CObject* uiRootOf(const CObject* object)
{
	// The object itself is the answer when it has no parent; it must not be null.
	const CObject* root = object;
	while (root->getParent() != nullptr)
		root = root->getParent();
	return const_cast<CObject*>(root);
}

// A stored coordinate: decimal, or hexadecimal after "0x", "#" or "$"; 0 when it does not parse.
std::int32_t parseStoredCoordinate(const CString& piece)
{
	return piece.toInt(0);
}

} // namespace

CWindowRenderer* CWindowRenderer::getOwner() const
{
	// The owner is the window of the view that is the parent of this window's root view. The
	// result is null when there is no such view, or when that view belongs to this same window, so
	// a walk along owners does not stay on one window.
	CView* root = getRootView();
	auto* holder = root != nullptr ? dynamic_cast<CView*>(root->getParent()) : nullptr;
	CWindowRenderer* owner = holder != nullptr ? holder->getWindowRenderer() : nullptr;
	return owner != this ? owner : nullptr;
}

CWindowRenderer* CWindowRenderer::getOpenPopupOwner() const
{
	CWindowRenderer* owner = getOwner();
	// Bounded: a tree that names its own ancestors' windows cannot loop forever.
	for (int step = 0; owner != nullptr && step < kMaxReferenceSteps; ++step)
	{
		// The search starts at the owner, never at this window, and passes over popups that are
		// not created yet or are about to close.
		if (owner->isPopupWindow && owner->isCreated && !owner->isClosePending)
			return owner;
		owner = owner->getOwner();
	}
	return nullptr;
}

void CWindowRenderer::getRootPixelSize(double& width, double& height) const
{
	// Both stay 0 without a root view. Callers test for a size below 1, which also tells them that
	// rootView is set.
	width = height = 0.0;
	if (rootView == nullptr)
		return;
	if (CViewArea* area = rootView->viewArea())
	{
		width = area->totalRect().width;
		height = area->totalRect().height;
	}
	// Until the root's layout has a size of its own, its "width" and "height" in units give it.
	if (width <= 0.0 || height <= 0.0)
	{
		width = rootView->getAttrDouble("width") * pixelScale();
		height = rootView->getAttrDouble("height") * pixelScale();
	}
}

void CWindowRenderer::getRootPointSize(double& width, double& height) const
{
	getRootPixelSize(width, height);
	// A root of 1200 by 800 pixels at a window scale of 2 is 600 by 400 points.
	const double inverse = 1.0 / windowScale();
	width *= inverse;
	height *= inverse;
}

CErrorChain* CWindowRenderer::setPosition(double x, double y, bool runYNow)
{
	// x is stored without being run, whatever the caller asks. attrPosition reads both attributes,
	// so running x alone would place the window at the new x and the old y.
	if (CErrorChain* error = setAttrDouble(CString("x"), x, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setAttrDouble(CString("y"), y, runYNow), getFullName());
}

CErrorChain* CWindowRenderer::attrPosition(CAttrValue&)
{
	// The changed value itself is ignored: both coordinates are read back, as a move may have set
	// the two.
	requestedPosition[0] = roundToInt(getAttrDouble("x"));
	requestedPosition[1] = roundToInt(getAttrDouble("y"));
	return ZEM_PASS_UP_OBJ(updateWindowPlacement(), getFullName());
}

// ---- opening

CErrorChain* CWindowRenderer::openWindow()
{
	double width = 0.0, height = 0.0;
	getRootPixelSize(width, height);
	// Without initialised children or a size of at least one pixel nothing is opened and no error
	// is raised, so the call can be made again later.
	if (!isChildsInitialised || width < 1.0 || height < 1.0)
		return nullptr;
	// A window that is open already is only placed anew.
	if (isCreated)
		return ZEM_PASS_UP(updateWindowPlacement());
	// A popup never takes the keys: the focus view, if any, loses them first.
	if (isPopupWindow)
		if (CWindowSharedData* shared = sharedData.get())
			if (CErrorChain* error = shared->setKeyFocus(nullptr, false))
				return ZEM_PASS_UP(error);
	// Despite its name this only works out the requested position from the alignment. The native
	// window is made by createNativeView below.
	if (CErrorChain* error = createWindow())
		return ZEM_PASS_UP(error);
	// A stored position replaces the aligned one, and the screen check after it works on whichever
	// of the two holds.
	if (CErrorChain* error = restoreWindowPosition())
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = keepRequestedPositionOnScreen())
		return ZEM_PASS_UP(error);
	setupSurface();
	// Still not embedded here, even for the main window that will be: its requested
	// position goes into the frame, and the first application finds a changed frame.
	computeFrame(appliedFrame);
	// Reads its position and size from appliedFrame, so computeFrame must have filled that before.
	if (CErrorChain* error = createNativeView())
		return ZEM_PASS_UP(error);
	bindTimers(true);
	// Set last: as long as it is false, updateWindowPlacement applies no frame, so position
	// changes during opening cannot touch a window that is half set up.
	isCreated = true;
	return nullptr;
}

void CWindowRenderer::computeFrame(std::int32_t frame[4]) const
{
	double width = 0.0, height = 0.0;
	getRootPointSize(width, height);
	// Inside a host's window the position is always 0, 0, whatever was requested; only the size
	// follows the root view.
	frame[0] = isEmbedded ? 0 : roundToInt(requestedPosition[0]);
	frame[1] = isEmbedded ? 0 : roundToInt(requestedPosition[1]);
	frame[2] = roundToInt(width);
	frame[3] = roundToInt(height);
}

void CWindowRenderer::setupSurface()
{
	if (rootView == nullptr || rootView->getSectorMap() == nullptr)
		return;
	double width = 0.0, height = 0.0;
	getRootPixelSize(width, height);
	const double scale = windowScale();
	// Placement runs often, mostly with the size unchanged. The surface is set up again only when
	// width, height or window scale differ from the last call.
	if (width == m_surfaceSize[0] && height == m_surfaceSize[1] && scale == m_surfaceSize[2])
		return;
	m_surfaceSize[0] = width;
	m_surfaceSize[1] = height;
	m_surfaceSize[2] = scale;
	rootView->getSectorMap()->setupViewSurface(rootView, width, height, scale);
}

unsigned long CWindowRenderer::ownerNativeWindowId() const
{
	CWindowRenderer* owner = getOwner();
	// Menus are no windows the window manager knows: a window opened from one belongs to the
	// window the menu came from. Bounded: a tree that names its own ancestors' windows cannot
	// loop forever.
	for (int step = 0; owner != nullptr && owner->nativeRole().isPopup && step < kMaxReferenceSteps; ++step)
		owner = owner->getOwner();
	// 0 stands for no owner window, both when there is no owner and when the owner has no native
	// window yet.
	return owner != nullptr && owner->nativeWindow != nullptr ? owner->nativeWindow->windowId() : 0;
}

CErrorChain* CWindowRenderer::createNativeView()
{
	const CNativeWindowFrame frame{appliedFrame[0], appliedFrame[1], appliedFrame[2], appliedFrame[3]};
	// The host's window is only named to the X server, never read here.
	const auto parentWindow = reinterpret_cast<std::uintptr_t>(uiRootOf(this)->getAttrPtr("ParentWindow"));
	CWindowRenderer* topOwner = getTopOwner();
	// Stays null for a window that is its own top owner, which then cannot take the second branch
	// below.
	CNativeWindow* topWindow = topOwner != this ? topOwner->nativeWindow : nullptr;
	if (isMainWindow && parentWindow != 0)
	{
		// The host decides where its child window sits, so only the size is taken from the frame.
		const CNativeWindowFrame embedded{0, 0, frame.width, frame.height};
		if (CErrorChain* error = openX11Window(static_cast<unsigned long>(parentWindow), embedded, 0))
			return ZEM_PASS_UP(error);
		// Set only once the X window is open: a failed opening leaves the window unembedded. From
		// here on computeFrame gives position 0, 0.
		isEmbedded = true;
	}
	else if (topWindow != nullptr && !topWindow->isHeadless())
	{
		// Popups and helper windows of an editor on the screen are windows of the screen too,
		// kept with their owner's top-level window.
		if (CErrorChain* error = openX11Window(0, frame, ownerNativeWindowId()))
			return ZEM_PASS_UP(error);
	}
	else
	{
		// Taken by a main window without a host window, and by windows whose top owner is headless
		// or has no native window.
		auto* window = zemNew<CHeadlessWindow>(frame);
		window->role = nativeRole();
		window->ownerWindow = ownerNativeWindowId();
		nativeWindow = window;
	}
	nativeWindow->setSink(this);
	if (getAttrBool("is-drop-files-enabled"))
		nativeWindow->enableFileDrops();
	if (!isPopupWindow && !isHelperWindow)
		return nullptr;
	// The popup position timer of popups and helper windows (its behaviour: activation Part).
	// It ticks at the window's frame rate; a window opened again keeps the one it has.
	CObject* timer = findObject(CString(".popup-position-timer"));
	if (timer == nullptr)
	{
		CAttrMap params;
		params.findOrInsertCStr("fps")->value.setDouble(getAttrDouble("fps"));
		// An empty "timer-tag" falls back to the common update timer.
		const CString tag = getAttrString("timer-tag").isEmpty() ? CString("ui:update-timer") : getAttrString("timer-tag");
		if (CErrorChain* error = createChild(timer, tag, CString("popup-position-timer"), false, &params))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	listenObject(timer->getFullName(), CString("tick"), CString("popup-position-timer"));
	// Run once by hand, so the position is dealt with now and not at the first tick.
	return ZEM_PASS_UP_OBJ(onPopupPositionTimer(), getFullName());
}

// ---- alignment

CErrorChain* CWindowRenderer::createWindow()
{
	double ownWidth = 0.0, ownHeight = 0.0;
	getRootPixelSize(ownWidth, ownHeight);
	// This test also covers a missing root view, whose size reads as 0; rootView is used unchecked
	// from here on.
	if (ownWidth < 1.0 || ownHeight < 1.0)
		return nullptr;
	const CString alignment = rootView->getAttrString("window-alignment");
	// An alignment missing from this list ends in the error below, so a new one needs an entry
	// here besides its branch. "bottom" has no branch: it keeps the base position.
	static const char* const kAlignments[] = {
		"bottom", "bottom-center", "bottom-local-center", "center", "center-overlay", "left", "right", "cursor"};
	bool isKnown = false;
	for (const char* known : kAlignments)
		isKnown |= alignment == CString(known);
	if (!isKnown)
		return ZEM_ERROR(nullptr, "@zemstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", alignment);

	// Each call starts from the base position, so aligning again does not add one offset to
	// another.
	requestedPosition[0] = basePosition[0];
	requestedPosition[1] = basePosition[1];
	if (alignment == CString("cursor"))
	{
		CWindowSharedData* shared = sharedData.get();
		// The window opens 5 points right of and 3 points below the pointer. This case returns at
		// once, without the flip or the centring below.
		requestedPosition[0] = (shared != nullptr ? shared->hidInfo.pointerX : 0.0) + 5.0;
		requestedPosition[1] = (shared != nullptr ? shared->hidInfo.pointerY : 0.0) + 3.0;
		return ZEM_PASS_UP(setPosition(requestedPosition[0], requestedPosition[1], false));
	}
	auto* opener = dynamic_cast<CView*>(rootView->findObject(rootView->getAttrString("opener")));
	CView* openerRoot = opener != nullptr ? (opener->getRootView() != nullptr ? opener->getRootView() : opener) : nullptr;
	if (alignment != CString("bottom") && opener != nullptr && opener->viewArea() != nullptr && openerRoot->viewArea() != nullptr)
	{
		const CAreaRect& o = opener->viewArea()->totalRect();
		const CAreaRect& r = openerRoot->viewArea()->totalRect();
		// dx and dy are distances in the opener's pixels, mx and my shifts by this window's own
		// size in its own pixels. They stay apart until the scales are matched below.
		double dx = 0.0, dy = 0.0, mx = 0.0, my = 0.0;
		if (alignment == CString("bottom-center"))
		{
			dx = r.width / 2 - o.x;
			mx = -ownWidth / 2;
		}
		else if (alignment == CString("center"))
		{
			// Runs from the opener's left and lower edges to the middle of its root. With a root
			// 800 wide, an opener at x 100 and a window 200 wide, dx is 300 and mx is -100, so the
			// window moves right by 200.
			dx = r.width / 2 - o.x;
			dy = r.height / 2 - (o.y + o.height);
			mx = -ownWidth / 2;
			my = -ownHeight / 2;
		}
		else if (alignment == CString("bottom-local-center"))
		{
			// Centres on the opener itself: an opener 80 wide and a window 200 wide give 40 - 100,
			// so the window starts 60 to the left.
			dx = o.width / 2;
			mx = -ownWidth / 2;
		}
		else if (alignment == CString("center-overlay"))
		{
			dx = o.width / 2;
			dy = o.height / 2;
			mx = -ownWidth / 2;
			my = -ownHeight / 2;
		}
		else if (alignment == CString("left"))
		{
			// Moves back to the root's left edge and up to its top, then by the window's whole
			// width further left, so the two stand side by side.
			dx = -o.x;
			dy = -(o.height + o.y);
			mx = -ownWidth;
		}
		else if (alignment == CString("right"))
		{
			// Ends at the root's right edge; no shift by the own width is needed, as the window
			// grows to the right from there.
			dx = r.width - o.x;
			dy = -(o.height + o.y);
		}
		const double openerScale = openerRoot->viewArea()->pixelScale();
		// Turns the opener's pixels into this window's: with a pixel scale of 2 here and 1 there,
		// a distance of 300 becomes 600. The inverse window scale then gives points. An opener
		// without a positive scale counts as equal.
		const double k = openerScale > 0.0 ? pixelScale() / openerScale : 1.0;
		const double inverse = 1.0 / windowScale();
		const double ox = dx * k + mx;
		const double oy = dy * k + my;
		if (ox != 0.0)
		{
			requestedPosition[0] = ox * inverse + basePosition[0];
			if (CErrorChain* error = setAttrDouble(CString("x"), requestedPosition[0], false))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		}
		if (oy != 0.0)
		{
			requestedPosition[1] = oy * inverse + basePosition[1];
			if (CErrorChain* error = setAttrDouble(CString("y"), requestedPosition[1], false))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		}
	}
	// Needs the final requested y to see whether the popup fits below, so it runs after the
	// alignment.
	if (CErrorChain* error = flipPopupAboveOpener())
		return ZEM_PASS_UP(error);
	if (!isMainWindow || isEmbedded)
		return nullptr;
	// A main window of its own is centred on the main screen (also the one about to be
	// embedded at its first opening: the frame position is dropped there).
	const CPointerRect screen = getMainScreenRect();
	double width = 0.0, height = 0.0;
	getRootPointSize(width, height);
	// A window 800 wide on a screen 1920 wide that starts at 0 is placed at 560.
	requestedPosition[0] = (screen.width - width) * 0.5 + screen.x;
	requestedPosition[1] = (screen.height - height) * 0.5 + screen.y;
	return ZEM_PASS_UP(setPosition(requestedPosition[0], requestedPosition[1], false));
}

CErrorChain* CWindowRenderer::flipPopupAboveOpener()
{
	// Moves a popup that hangs below its opener to above it when there is too little room or the
	// opener lies low in its window. Only the y coordinate changes, and only for the two
	// alignments tested next.
	if (!isPopupWindow || rootView == nullptr)
		return nullptr;
	const CString alignment = rootView->getAttrString("window-alignment");
	if (alignment != CString("bottom") && alignment != CString("bottom-local-center"))
		return nullptr;
	double width = 0.0, height = 0.0;
	getRootPointSize(width, height);
	if (width < 1.0 || height < 1.0)
		return nullptr;
	auto* opener = dynamic_cast<CView*>(rootView->findObject(rootView->getAttrString("opener")));
	CWindowRenderer* openerWindow = opener != nullptr ? opener->getWindowRenderer() : nullptr;
	CPointerRect screen, content;
	if (openerWindow == nullptr || !openerWindow->getScreenAndContentRects(screen, content))
		return nullptr;
	const double limit = screen.y + screen.height - kFlipMargin;
	double candidate = 0.0;
	if (rootView->getAttrBool("is-manual-coords"))
	{
		// With manual coordinates the base position takes the place of the opener's edge. On a
		// screen from 0 to 1080, a top of 900 and a height of 200 reach 1100, past the limit of
		// 1030, so the popup ends at 900 and starts at 700.
		const double top = basePosition[1];
		if (top + height <= limit)
			return nullptr;
		candidate = top - height;
	}
	else
	{
		// The opener's top in points inside its window.
		CView* openerRoot = opener->getRootView() != nullptr ? opener->getRootView() : opener;
		const CAreaRect& o = opener->viewArea()->totalRect();
		const CAreaRect& r = openerRoot->viewArea()->totalRect();
		const double openerScale = openerRoot->viewArea()->pixelScale();
		// From the opener root's pixels to this window's pixels, then to points, the unit of the
		// screen rectangles.
		const double convert = openerScale > 0.0 ? pixelScale() * (1.0 / windowScale()) / openerScale : 1.0;
		const double top = o.y * convert;
		// Compares the middle of the opener with the middle of its root view.
		const bool isBelowMiddle = (o.y + o.height / 2) * convert > r.height / 2 * convert;
		// The popup stays below only if it fits there and the opener is not in the lower half.
		if (requestedPosition[1] + height <= limit && !isBelowMiddle)
			return nullptr;
		// content.y takes the opener's top from window to screen points. An opener at 500 in a
		// window at 300 puts a popup 200 high at 600, its lower edge on the opener's top.
		candidate = top + content.y - height;
	}
	// Without enough room above either, the popup keeps its place below.
	if (candidate < screen.y + kFlipMargin)
		return nullptr;
	requestedPosition[1] = candidate;
	return ZEM_PASS_UP_OBJ(setAttrDouble(CString("y"), candidate, false), getFullName());
}

// ---- re-placing and applying

CErrorChain* CWindowRenderer::updateWindowPlacement()
{
	double width = 0.0, height = 0.0;
	getRootPixelSize(width, height);
	if (!isChildsInitialised || width < 1.0 || height < 1.0)
		return nullptr;
	// The surface follows the new size even when the window is embedded or not created yet.
	setupSurface();
	// The position of an embedded window is the host's; only its size can change below.
	if (!isEmbedded)
	{
		CWindowRenderer* owner = getOwner();
		if (owner != nullptr && rootView->getAttrBool("is-window-centered-at-parent"))
		{
			// Refreshes actualX and actualY of the owner, which may have been moved since, and
			// leaves its attributes alone.
			CErrorChain::logAndRelease(owner->updateActualPosition(true));
			double ownerWidth = 0.0, ownerHeight = 0.0, ownWidth = 0.0, ownHeight = 0.0;
			owner->getRootPointSize(ownerWidth, ownerHeight);
			getRootPointSize(ownWidth, ownHeight);
			// An owner 1000 wide at x 200 and a window 400 wide give 300 + 200, so x is 500.
			requestedPosition[0] = (ownerWidth - ownWidth) * 0.5 + owner->actualX;
			requestedPosition[1] = (ownerHeight - ownHeight) * 0.5 + owner->actualY;
			if (CErrorChain* error = setPosition(requestedPosition[0], requestedPosition[1], false))
				return ZEM_PASS_UP(error);
		}
		else if (rootView->getAttrBool("is-window-alignment-auto"))
		{
			if (CErrorChain* error = createWindow())
				return ZEM_PASS_UP(error);
		}
		else if (CErrorChain* error = flipPopupAboveOpener())
			return ZEM_PASS_UP(error);
	}
	if (!isCreated)
		return nullptr;
	// The render tick does not look at isFramePending before the first paint, so the frame is
	// applied at once.
	if (paintCount == 0)
	{
		applyWindowFrame();
		return nullptr;
	}
	std::int32_t frame[4];
	computeFrame(frame);
	if (std::equal(frame, frame + 4, appliedFrame))
		return nullptr;
	// A mere move needs no new drawing and is done now. A new size waits for the tick.
	if (frame[2] == appliedFrame[2] && frame[3] == appliedFrame[3])
		applyWindowFrame();
	else
		isFramePending = true; // the render tick applies it with the frame's drawing
	return nullptr;
}

void CWindowRenderer::applyWindowFrame()
{
	isFramePending = false;
	std::int32_t frame[4];
	computeFrame(frame);
	if (std::equal(frame, frame + 4, appliedFrame))
		return;
	// Recorded even without a native window. The comparison above then stops the same frame from
	// being given twice.
	std::copy(frame, frame + 4, appliedFrame);
	if (nativeWindow == nullptr)
		return;
	// Given once: X geometry arrives later (ConfigureNotify), so a read-back here would be
	// stale and a retry would only shrink the window.
	nativeWindow->setFrame({frame[0], frame[1], frame[2], frame[3]});
	// An embedded window is asked to repaint in full after each change of its frame.
	if (isEmbedded)
		nativeWindow->invalidate(0, 0, frame[2], frame[3]);
}

// ---- screens

bool CWindowRenderer::getScreenAndContentRects(CPointerRect& screen, CPointerRect& content)
{
	CNativeWindowFrame rect;
	// False when there is no native window or its place is not known; both rectangles are then
	// left as they were.
	if (nativeWindow == nullptr || !nativeWindow->screenRect(rect))
		return false;
	content = {double(rect.x), double(rect.y), double(rect.width), double(rect.height)};
	screen = CNativeScreens::screenOf(content);
	return true;
}

CPointerRect CWindowRenderer::getMainScreenRect() const
{
	return CNativeScreens::mainScreen();
}

bool CWindowRenderer::getMonitorRect(double x, double y, CPointerRect& rect) const
{
	return CNativeScreens::monitorAt(x, y, rect);
}

CErrorChain* CWindowRenderer::constrainWindow()
{
	CPointerRect s, w;
	// An embedded window moves with its host and is not held on the screen from here.
	if (isEmbedded || !getScreenAndContentRects(s, w))
		return nullptr;
	if (w.width < 1.0 || w.height < 1.0)
		return nullptr;
	// Every part of the window lies inside the screen's usable area, or its buttons may lie
	// where no pointer reaches.
	CPointerRect kept = w;
	keepInsideScreen(s, kept);
	// keepInsideScreen returns the very same numbers for a window that lies inside, so an exact
	// comparison is enough.
	if (kept.x == w.x && kept.y == w.y)
		return nullptr;
	// y is run at once, so the open window really moves.
	return ZEM_PASS_UP(setPosition(kept.x, kept.y, true));
}

CErrorChain* CWindowRenderer::keepRequestedPositionOnScreen()
{
	// The main window is centred on its screen; one inside the host's window is the host's.
	if (isMainWindow || isEmbedded)
		return nullptr;
	double width = 0.0, height = 0.0;
	getRootPointSize(width, height);
	// There is no native window to measure during opening, so the requested position and the
	// layout's size stand in for it.
	const CPointerRect asked{requestedPosition[0], requestedPosition[1], width, height};
	CPointerRect kept = asked;
	// A window manager places a window of its own before the editor could read where it is: the
	// position the window opens at is inside the usable area already, and any later frame keeps it.
	keepInsideScreen(CNativeScreens::screenOf(asked), kept);
	if (kept.x == asked.x && kept.y == asked.y)
		return nullptr;
	requestedPosition[0] = kept.x;
	requestedPosition[1] = kept.y;
	// Nothing needs to run here: openWindow computes the first frame from requestedPosition right
	// afterwards.
	return ZEM_PASS_UP(setPosition(kept.x, kept.y, false));
}

void CWindowRenderer::keepInsideScreen(const CPointerRect& screen, CPointerRect& window)
{
	// The upper bound is applied first and the screen's origin last, so the origin wins for a
	// window larger than the screen. On a screen from 0 to 1920, a window 400 wide at 1700 moves
	// to 1520, and one 2000 wide starts at 0.
	window.x = std::max(screen.x, std::min(window.x, screen.x + screen.width - window.width));
	window.y = std::max(screen.y, std::min(window.y, screen.y + screen.height - window.height));
}

CErrorChain* CWindowRenderer::updateActualPosition(bool computeOnly)
{
	CNativeWindowFrame rect;
	// When the native window cannot tell its place, actualX and actualY keep their last values.
	if (nativeWindow != nullptr && nativeWindow->screenRect(rect))
	{
		actualX = rect.x;
		actualY = rect.y;
		// With computeOnly just the two fields are refreshed. Otherwise the window's real place
		// also becomes the requested one, and the attributes follow.
		if (!computeOnly)
		{
			requestedPosition[0] = actualX;
			requestedPosition[1] = actualY;
		}
	}
	if (computeOnly)
		return nullptr;
	if (CErrorChain* error = setAttrDouble(CString("actual-x"), actualX, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = setAttrDouble(CString("actual-y"), actualY, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Stored without running, as the window is already where these values say.
	return ZEM_PASS_UP(setPosition(requestedPosition[0], requestedPosition[1], false));
}

// ---- stored positions

CAppData* CWindowRenderer::positionScope() const
{
	return isPositionStoredGlobally ? CAppData::getGlobalScope() : CAppData::getLocalScope();
}

CString CWindowRenderer::windowPositionKey() const
{
	// Storing and restoring both build the key here. An owner with the ID "main" and a window with
	// the ID "color" give "winpos-main-color", and without an owner it is "winpos-color". Callers
	// check rootView first.
	CString key("winpos-");
	if (CWindowRenderer* owner = getOwner())
		if (owner->rootView != nullptr)
		{
			key.append(owner->rootView->getAttrString("window-position-id"));
			key.append("-");
		}
	key.append(rootView->getAttrString("window-position-id"));
	return key;
}

CErrorChain* CWindowRenderer::restoreWindowPosition()
{
	if (!isPositionStored || rootView == nullptr || !rootView->getAttrBool("is-window-position-storing-enabled"))
		return nullptr;
	CWindowRenderer* owner = getOwner();
	// The owner's ID is part of the key. Without it the position is not looked up, which is logged
	// but does not stop the window from opening.
	if (owner != nullptr && (owner->rootView == nullptr || owner->rootView->getAttrString("window-position-id").isEmpty()))
	{
		const CString& name = getFullName();
		if (name.isEmpty())
			writeLog("Parent window position ID is empty.");
		else
		{
			char line[1280];
			std::snprintf(line, sizeof line, "Parent window position ID is empty. // %s", name.toNarrow().c_str());
			writeLog(line);
		}
		return nullptr;
	}
	// A window that asks for storing but has no ID of its own is an error, unlike the owner's
	// missing ID above.
	if (rootView->getAttrString("window-position-id").isEmpty())
		return ZEM_ERROR(nullptr, "@zemstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
	CAppData* scope = positionScope();
	const CString stored = scope != nullptr ? loadAppDataString(*scope, windowPositionKey(), CString()) : CString();
	if (stored.isEmpty())
		return nullptr;
	CPointerRect screen;
	if (owner != nullptr)
	{
		CErrorChain::logAndRelease(owner->updateActualPosition(true));
		// A window with an owner is brought back on the monitor its owner is on now, not on the
		// one it was stored from.
		if (!getMonitorRect(owner->actualX, owner->actualY, screen))
			return nullptr;
	}
	CStringList kept;
	stored.split(kept, U' ', true, true);
	// Anything but exactly two numbers counts as not stored.
	if (kept.count() != 2)
		return nullptr;
	double x = parseStoredCoordinate(*kept[0]);
	double y = parseStoredCoordinate(*kept[1]);
	if (owner != nullptr)
	{
		// The stored pair is a distance from the owner, free of its scale: a stored 50 with a
		// scale of 2 and an owner at 300 gives 400.
		const double ownerVisualScale = owner->pixelScale() / owner->windowScale();
		x = ownerVisualScale * x + owner->actualX;
		// Without an owner the pair is a screen position, dropped when no monitor holds that
		// point.
		y = ownerVisualScale * y + owner->actualY;
	}
	else if (!getMonitorRect(x, y, screen))
		return nullptr;
	double width = 0.0, height = 0.0;
	getRootPointSize(width, height);
	// Held inside the monitor in the same way as in keepInsideScreen, with the origin winning for
	// a window that is too large.
	x = std::max(screen.x, std::min(x, screen.x + screen.width - width));
	y = std::max(screen.y, std::min(y, screen.y + screen.height - height));
	requestedPosition[0] = x;
	requestedPosition[1] = y;
	// This runs attrPosition, but during opening isCreated is still false, so no frame is applied
	// yet.
	return ZEM_PASS_UP(setPosition(x, y, true));
}

void CWindowRenderer::storeWindowPosition()
{
	// Nothing is written unless hasPointerMoved is set, so an earlier stored position stays as it
	// was.
	if (!isPositionStored || !hasPointerMoved || rootView == nullptr)
		return;
	// Both places are read fresh, as the window manager may have moved either window.
	CErrorChain::logAndRelease(updateActualPosition(true));
	double x = actualX, y = actualY;
	if (CWindowRenderer* owner = getOwner())
	{
		CErrorChain::logAndRelease(owner->updateActualPosition(true));
		const double ownerVisualScale = owner->pixelScale() / owner->windowScale();
		// The reverse of the step in restoreWindowPosition: a window at 400 with its owner at 300
		// and a scale of 2 stores 50.
		x = (x - owner->actualX) / ownerVisualScale;
		y = (y - owner->actualY) / ownerVisualScale;
	}
	CAppData* scope = positionScope();
	if (scope == nullptr)
		return;
	// Written as two whole numbers with one space between, such as "50 120", the form
	// restoreWindowPosition splits.
	CString value = CString::fromInt(roundToInt(x));
	value.append(" ");
	value.append(CString::fromInt(roundToInt(y)));
	saveAppDataString(*scope, windowPositionKey(), value, this);
}

} // namespace zem

/*
 * Turns a window's frames into slower ticks. Set-up hooks the renderer's "render" event; each
 * frame then compares the clock with the last tick and raises "tick" once the interval has passed.
 */
#include "UI/CIntervalTimer.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Platform/CMainLoop.h"
#include "Platform/CPlatformSystem.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"


namespace zem {

ZEM_ERROR_SOURCE("UI/CIntervalTimer");

CIntervalTimer::CIntervalTimer() : m_lastTickNs(nowNs())
{
}

std::int64_t CIntervalTimer::nowNs()
{
	if (CMainLoop* loop = CMainLoop::main())
		return loop->clock().nowNs();
	return CPlatformSystem::rawMonotonicNs();
}

CErrorChain* CIntervalTimer::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CView* view = nullptr;
	for (CObject* o = getParent(); o != nullptr && view == nullptr; o = o->getParent())
		view = dynamic_cast<CView*>(o);
	if (view == nullptr)
		return nullptr;
	if (CWindowRenderer* renderer = view->getWindowRenderer())
	{
		listenObject(renderer->getFullName(), CString("render"), CString("update-timer"));
		return nullptr;
	}
	writeLogNamed("No parent CView for the interval timer!", getFullName());
	return nullptr;
}

CErrorChain* CIntervalTimer::onUpdateTimer()
{
	const std::int64_t now = nowNs();
	// Negated so that a NaN interval returns here too; an interval of 0 ticks at every call.
	if (!(m_interval <= static_cast<double>(now - m_lastTickNs) * 1e-9))
		return nullptr;
	// Counting restarts from now, not from the due time: with 0.1 s and a frame at 0.13 s, the
	// next tick comes at 0.23 s or later.
	m_lastTickNs = now;
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("tick"), false), getFullName());
}

} // namespace zem

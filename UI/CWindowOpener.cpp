/*
 * Turns requests for windows into child objects of the asking views. queueOpen adds or overwrites
 * a record in m_queue and runs a pass at once; the same pass, onUpdateTimer, runs again with the
 * ticks of a timer kept for waiting requests. A pass hands the requests that need not wait to
 * openRequest, keeps those still blocked and drops those blocked for too long; adjustPollTimer
 * then starts or ends the timer to suit the queue.
 */
#include "UI/CWindowOpener.h"

#include "Core/CErrorChain.h"
#include "Platform/CPlatformSystem.h"
#include "UI/CView.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowOpener");

namespace {

// Used when the UI description gives no usable polling interval or wait.
constexpr double kDefaultPollSeconds = 0.2;
constexpr double kDefaultWaitSeconds = 5.0;

} // namespace

CWindowOpener::~CWindowOpener() = default;

double CWindowOpener::now() const
{
	return static_cast<double>(CPlatformSystem::rawMonotonicNs()) * 1e-9;
}

CErrorChain* CWindowOpener::queueOpen(const CString& ownerPath, const CString& templateName, const CString& name,
	CAttrMap& params, bool showErrors, const CString& waitForPath)
{
	CWindowOpenRequest* request = nullptr;
	for (CWindowOpenRequest* queued : m_queue)
		if (queued->ownerPath == ownerPath && queued->templateName == templateName)
		{
			request = queued;
			break;
		}
	if (request == nullptr)
		request = m_queue.addNew();
	// A reused record keeps its place in the queue while all its fields are overwritten.
	request->ownerPath = ownerPath;
	request->templateName = templateName;
	request->name = name;
	request->params = params;
	request->showErrors = showErrors;
	request->waitForPath = waitForPath;
	request->queuedAt = now();
	// A missing attribute selects the 5 second default; a "wait-timeout" of 0 is taken as it
	// stands.
	request->waitTimeout = hasAttr("wait-timeout") ? getAttrDouble("wait-timeout") : kDefaultWaitSeconds;
	return ZEM_PASS_UP_OBJ(onUpdateTimer(), getFullName());
}

CErrorChain* CWindowOpener::onUpdateTimer()
{
	// Opening runs the views' handlers, which may queue more requests meanwhile: the pass
	// works on the requests taken out of the queue and puts the kept ones back in front.
	CPtrList<CWindowOpenRequest> pass(std::move(m_queue));
	m_queue = CPtrList<CWindowOpenRequest>();
	CPtrList<CWindowOpenRequest> kept;
	for (int i = 0; i < pass.count(); ++i)
	{
		CWindowOpenRequest* request = pass[i];
		const bool waits = !request->waitForPath.isEmpty() && findObject(request->waitForPath) != nullptr;
		if (!waits)
		{
			if (CErrorChain* error = openRequest(*request))
			{
				// This request and the ones after it come up again in the next pass.
				while (pass.count() > i)
					kept.addOwned(pass.takeAt(i));
				for (CWindowOpenRequest* added : m_queue)
					kept.add(*added);
				m_queue = std::move(kept);
				return ZEM_PASS_UP_OBJ(error, getFullName());
			}
			// Not being put into kept is what ends the request, whether it opened or its owner was
			// gone.
			continue;
		}
		// A request still blocked after its wait is dropped, not opened: queued at 10.0 with a
		// wait of 5.0, it is kept at 15.0 and gone at 15.2.
		if (now() - request->queuedAt <= request->waitTimeout)
			kept.add(*request);
	}
	for (CWindowOpenRequest* added : m_queue)
		kept.add(*added);
	m_queue = std::move(kept);
	// Comes after the merge: a nested pass saw just its own requests and may have ended the timer
	// that the kept ones need.
	return ZEM_PASS_UP_OBJ(adjustPollTimer(), getFullName());
}

CErrorChain* CWindowOpener::openRequest(CWindowOpenRequest& request)
{
	CView* owner = dynamic_cast<CView*>(findObject(request.ownerPath));
	if (owner == nullptr)
		return nullptr;
	CObject* created = nullptr;
	// A copy, so that a retry in a later pass starts from the attributes as they were asked for.
	CAttrMap params = request.params;
	if (CErrorChain* error = owner->createChild(created, request.templateName, request.name, true, &params))
	{
		if (!request.showErrors)
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// The text is read before the error is released. The request then counts as ended, whereas
		// an error passed up brings it back in the next pass.
		const CString text = CErrorChain::getText(error);
		CErrorChain::release(error);
		owner->showErrorMessage(text, CString(), true);
		return nullptr;
	}
	bool isLocalPopup = created->getAttrBool("is-local-popup");
	if (created->getAttrBool("is-popup-window"))
	{
		CView* ownerRoot = owner->getRootView();
		// CWindowRenderer::init stores the renderer's full name in this attribute of its root
		// view.
		const CString rendererPath = ownerRoot != nullptr ? ownerRoot->getAttrString("window") : CString();
		CObject* renderer = rendererPath.isEmpty() ? nullptr : ownerRoot->findObject(rendererPath);
		if (renderer != nullptr)
		{
			CAttrMap changed;
			changed.findOrInsertCStr("opener")->value.setFromString(owner->getFullName());
			changed.findOrInsertCStr("popup")->value.setFromString(created->getFullName());
			if (CErrorChain* error = renderer->runEvent(CString("popup-changed"), changed))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		}
		isLocalPopup = true;
	}
	CAttrMap told;
	told.findOrInsertCStr("is-local-popup")->value.setInt(isLocalPopup ? 1 : 0);
	told.findOrInsertCStr("window")->value.setFromString(created->getAttrString("window"));
	told.findOrInsertCStr("window-tag")->value.setFromString(request.templateName);
	return ZEM_PASS_UP_OBJ(owner->runEvent(CString("popup-created"), told), getFullName());
}

CErrorChain* CWindowOpener::adjustPollTimer()
{
	if (!m_queue.isEmpty() && m_pollTimer == nullptr)
	{
		// A main-loop timer: an interval timer here would tick only with the frames of a
		// window above it, and the opener sits outside every view.
		double seconds = getAttrDouble("update-interval");
		// Written this way, the test also catches a NaN, along with 0 and negative values.
		if (!(seconds > 0.0))
			seconds = kDefaultPollSeconds;
		CAttrMap attrs;
		attrs.findOrInsertCStr("interval")->value.setDouble(seconds);
		CObject* timer = nullptr;
		if (CErrorChain* error = createChild(timer, CString("core:timer"), CString("update-timer"), false, &attrs))
		{
			if (timer != nullptr)
				timer->release();
			return ZEM_PASS_UP_OBJ(error, getFullName());
		}
		m_pollTimer = timer;
		listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
	}
	else if (m_queue.isEmpty() && m_pollTimer != nullptr)
	{
		unlistenObject(m_pollTimer->getFullName(), CString("tick"));
		// The member is cleared first, so nothing that runs during the release can reach the timer
		// through it.
		CObject* timer = m_pollTimer;
		m_pollTimer = nullptr;
		timer->release();
	}
	return nullptr;
}

} // namespace zem

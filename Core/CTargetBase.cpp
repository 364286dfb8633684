/*
 * Follows a path from an owner to another object and looks the object up again on each access,
 * remembering the last result merely to notice a change. bind sets the owner and path, moves the
 * recorded event subscriptions and announces a change; getObject announces again whenever the
 * lookup gives something else. listenEvent may come before or after bind, since events are kept by
 * name and subscribed once there is an owner. reset ends the subscriptions, and the destructor
 * relies on it.
 */
#include "Core/CTargetBase.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CObject.h"

#include <cstdio>

namespace zem {

namespace {

const char kViewAreaUpdate[] = "view-area-update";
const char kRequestViewAreaUpdates[] = "request-view-area-updates";

// The format needs one %s, or two when second is given. snprintf cuts a line that is too long for
// the buffer.
void writeLogLine(const char* format, const CString& first, const CString* second = nullptr)
{
	char line[kLogLineMax + 1];
	const CString narrowFirst = first.toNarrow();
	if (second != nullptr)
	{
		const CString narrowSecond = second->toNarrow();
		std::snprintf(line, sizeof line, format, narrowFirst.c_str(), narrowSecond.c_str());
	}
	else
		std::snprintf(line, sizeof line, format, narrowFirst.c_str());
	writeLog(line);
}

} // namespace

CTargetBase::~CTargetBase()
{
	reset();
}

CString CTargetBase::getPath() const
{
	if (m_owner != nullptr && !m_pathAttr.isEmpty())
	{
		CAttrValue* value = m_owner->getAttrs().findValue(m_pathAttr);
		// A missing attribute gives an empty path and does not fall back to the default path.
		return value != nullptr ? value->getString() : CString();
	}
	return m_defaultPath;
}

void CTargetBase::bind(
	CObject* owner, const CString& defaultPath, const CString& changeEvent, CObject* receiver, const CString& pathAttr)
{
	m_pathAttr = pathAttr;
	m_changeEvent = changeEvent;
	m_receiver = receiver != nullptr ? receiver : owner;
	m_required = false;
	m_object = nullptr;
	m_defaultPath = defaultPath;
	m_owner = owner;
	if (m_owner == nullptr)
		return;

	// getPath reads the owner, path attribute and default path, so those members must be set
	// before this call.
	const CString path = getPath();
	m_resolvedPath = m_owner->resolveFullName(path);
	if (!m_listenedEvents.isEmpty())
	{
		const CString oldFullName = m_listenedPath.isEmpty() ? CString() : m_owner->resolveFullName(m_listenedPath);
		for (const auto& entry : m_listenedEvents)
		{
			// There is nothing to end on a first bind, when events were recorded but no path was
			// listened to yet.
			if (!m_listenedPath.isEmpty())
				m_owner->unlistenObject(oldFullName, entry.key);
			if (!path.isEmpty())
				m_owner->listenObject(m_resolvedPath, entry.key, entry.value);
		}
	}
	m_listenedPath = path;
	notifyChange();
}

CObject* CTargetBase::getObject(FAccepts accepts)
{
	if (m_owner == nullptr)
	{
		// logOwner is left out here because it uses the owner without a test.
		if (m_required)
			logNotFound();
		return nullptr;
	}
	const CString path = getPath();
	CObject* found = path.isEmpty() ? nullptr : m_owner->findObject(path);
	// An object that the class test refuses is treated exactly like a missing one.
	if (found != nullptr && !accepts(found))
		found = nullptr;
	if (found != m_object)
	{
		// Stored before the announcement, which reads it. A handler that looks up the same object
		// again then finds no difference and sets off no second announcement.
		m_object = found;
		notifyChange();
	}
	if (m_required && m_object == nullptr)
	{
		logNotFound();
		logOwner();
	}
	return m_object;
}

CObject* CTargetBase::getObjectChecked(FAccepts accepts)
{
	CObject* object = getObject(accepts);
	if (object != nullptr)
		return object;
	writeLog("NULL pointer usage detected!");
	if (m_owner != nullptr)
		logOwner();
	writeLogLine("ObjectName: %s", getPath());
	return nullptr;
}

void CTargetBase::notifyChange()
{
	if (!m_changeEvent.isEmpty() && m_receiver != nullptr)
		CErrorChain::logAndRelease(m_receiver->runEvent(m_changeEvent));
	// Asks the newly found object to send its view area updates; needed for each new object, as
	// the request went to the previous one.
	if (m_requestViewAreaUpdates && m_object != nullptr)
		CErrorChain::logAndRelease(m_object->runEvent(CString(kRequestViewAreaUpdates)));
}

void CTargetBase::listenEvent(const CString& event, const CString& handler)
{
	// Listening to the same event again replaces its handler name.
	m_listenedEvents.findOrInsert(event)->value = handler;
	if (m_owner != nullptr)
	{
		const CString path = getPath();
		if (!path.isEmpty())
		{
			m_resolvedPath = m_owner->resolveFullName(path);
			m_owner->listenObject(m_resolvedPath, event, handler);
		}
	}
	if (event == kViewAreaUpdate)
		m_requestViewAreaUpdates = true;
}

void CTargetBase::reset()
{
	// Unsubscribing needs the owner, the resolved path and the event names, so it comes before
	// they are cleared.
	if (!m_resolvedPath.isEmpty())
	{
		if (m_owner != nullptr)
			for (const auto& entry : m_listenedEvents)
				m_owner->unlistenObject(m_resolvedPath, entry.key);
		m_resolvedPath = CString();
	}
	m_pathAttr = CString();
	m_changeEvent = CString();
	m_receiver = nullptr;
	m_required = false;
	m_object = nullptr;
	m_listenedEvents.clear();
	m_requestViewAreaUpdates = false;
	m_defaultPath = CString();
	m_owner = nullptr;
}

void CTargetBase::logNotFound() const
{
	const CString path = getPath();
	writeLogLine("Target object not found: %s (attr: %s)", path, &m_pathAttr);
}

void CTargetBase::logOwner() const
{
	writeLogLine("Owner: %s", m_owner->getFullName());
}

} // namespace zem

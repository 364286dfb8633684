#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zem {

class CObject;

// The body of every CTarget<T>: a reference to another object by path, looked up anew on each
// access. The path comes from an attribute of the owner (so the resources decide where it
// points) or is fixed. The owner's subscriptions to events of the referenced object are kept
// here and follow the path when the reference is bound again. A change of the object found is
// announced by an event on the receiver. Holds no lock; one thread uses it at a time.
class CTargetBase : public CCheckedObject
{
public:
	// Accepts an object found at the path: the class test of one CTarget<T>.
	using FAccepts = bool (*)(CObject* object);

	CTargetBase() = default;
	~CTargetBase() override;
	CTargetBase(const CTargetBase&) = delete;
	CTargetBase& operator=(const CTargetBase&) = delete;

	// Attaches the reference to its owner, from which paths are resolved. An empty path
	// attribute name makes the default path the path; a null receiver means the owner. Moves
	// the listened events to the new path and announces a change once.
	void bind(CObject* owner, const CString& defaultPath, const CString& changeEvent, CObject* receiver,
		const CString& pathAttr);
	// Whether a missing object is logged; false after bind and reset.
	void setRequired(bool required) { m_required = required; }
	bool isRequired() const { return m_required; }

	// The owner's attribute named by the path attribute (empty when it is missing), or the
	// default path.
	CString getPath() const;
	void notifyChange();
	// The owner listens to that event of the referenced object with its handler of that name;
	// before bind it is only recorded.
	void listenEvent(const CString& event, const CString& handler);
	// Ends the subscriptions and detaches from the owner.
	void reset();

	CObject* getOwner() const { return m_owner; }
	// Bound the same way: path attribute, change event, receiver, required flag, default path and
	// owner (what they resolve to and listen to is not compared).
	bool isBoundAlike(const CTargetBase& other) const
	{
		return m_pathAttr == other.m_pathAttr && m_changeEvent == other.m_changeEvent && m_receiver == other.m_receiver &&
			m_required == other.m_required && m_defaultPath == other.m_defaultPath && m_owner == other.m_owner;
	}

protected:
	CObject* getObject(FAccepts accepts);
	CObject* getObjectChecked(FAccepts accepts);

private:
	void logNotFound() const;
	void logOwner() const;

	CString m_pathAttr;
	CString m_changeEvent;
	CObject* m_receiver = nullptr;
	bool m_required = false;
	// The full name the path denoted when the subscriptions were last made.
	CString m_resolvedPath;
	// Only to tell a change: never used as a pointer by the reference itself.
	CObject* m_object = nullptr;
	// Event name to the owner's handler name.
	CTreeMap<CString, CString> m_listenedEvents;
	bool m_requestViewAreaUpdates = false;
	CString m_defaultPath;
	// The path as read at the end of the last bind.
	CString m_listenedPath;
	CObject* m_owner = nullptr;
};

} // namespace zem

#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"

namespace zem {

// Repeats its attribute "value", as text, onto the attribute "attr" of every object that
// "target" lists (paths separated by blanks, resolved once at init). With "value" bound live
// to another object's attribute it forwards every change of that attribute under another name.
class CAttrDoubler : public CObject
{
public:
	[[nodiscard]] CErrorChain* init() override;

	[[nodiscard]] virtual CErrorChain* attrValue(CAttrValue& value);

	int getTargetCount() const { return m_targets.count(); }
	CObject* getTarget(int index) const { return m_targets[index]; }

private:
	// Not owned: the targets live in the same tree.
	CArray<CObject*> m_targets;
	// A copy taken once every target is resolved; until then nothing is forwarded.
	CString m_attrName;
	bool m_isResolved = false;
	// Set while forwarding, so that a target that leads back here ends the cycle.
	bool m_isForwarding = false;
};

} // namespace zem

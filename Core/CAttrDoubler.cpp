#include "Core/CAttrDoubler.h"

#include "Core/CStringList.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/CAttrDoubler");

CErrorChain* CAttrDoubler::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CStringList paths;
	getAttrString("target").split(paths, U' ', true, true);
	if (paths.count() == 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CAttrDoubler_init_NoTargets No target objects specified.");
	for (int i = 0; i < paths.count(); ++i)
	{
		CObject* target = findObject(*paths[i]);
		if (target == nullptr)
			return ZEM_ERROR_OBJ(nullptr, getFullName(),
				"@zemstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.", *paths[i]);
		m_targets.add(target);
	}
	m_attrName = getAttrString("attr");
	m_isResolved = true;
	return nullptr;
}

CErrorChain* CAttrDoubler::attrValue(CAttrValue& /*value*/)
{
	if (!m_isResolved || m_isForwarding)
		return nullptr;
	m_isForwarding = true;
	// A copy: a target may lead back to this object's "value" and change its entry.
	const CString text(getAttrString("value"));
	CErrorChain* error = nullptr;
	for (int i = 0; i < m_targets.count() && error == nullptr; ++i)
		// The text was expanded when it was stored here; expanding it again would read
		// braces in forwarded user text as references.
		error = m_targets[i]->setAttrLiteral(m_attrName, text, true);
	m_isForwarding = false;
	return error != nullptr ? ZEM_PASS_UP_OBJ(error, getFullName()) : nullptr;
}

} // namespace zem

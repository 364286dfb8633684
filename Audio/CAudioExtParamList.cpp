/*
 * Keeps a typed list of those children that are host parameters, in the order they were added,
 * alongside the base class's own handling.
 */
#include "Audio/CAudioExtParamList.h"

#include "Audio/CAudioExtParam.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioExtParamList");

CErrorChain* CAudioExtParamList::onChildAdded(CObject* child)
{
	if (auto* param = dynamic_cast<CAudioExtParam*>(child))
		m_params.add(param);
	return ZEM_PASS_UP_OBJ(CObject::onChildAdded(child), getFullName());
}

void CAudioExtParamList::removeChild(CObject* child)
{
	// The borrowed pointer is dropped before the base class lets go of the child.
	for (int i = 0; i < m_params.count(); ++i)
	{
		if (m_params[i] == child)
		{
			m_params.removeAt(i);
			break;
		}
	}
	CObject::removeChild(child);
}

} // namespace zem

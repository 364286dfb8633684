/*
 * Sorts the children of a container definition into typed lists, with links grouped by state id,
 * and makes the container process for it. The base pass runs first and collects the
 * parameter-related children from the same child list.
 */
#include "Audio/CAudioProcessDef.h"

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioProcessDef");

CErrorChain* CAudioProcessDef::initChilds()
{
	if (CErrorChain* error = CAudioProcessDefBaseInit::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isAutoLinks = getAttrBool("is-auto-links");
	for (int i = 0; i < getChildCount(); ++i)
	{
		CObject* child = getChild(i);
		// A child goes to the first type that matches; one that matches none is left out here
		// without an error.
		if (auto* process = dynamic_cast<CAudioProcessDefBase*>(child))
			childDefs.add(process);
		else if (auto* link = dynamic_cast<CAudioProcessLinkDef*>(child))
			linksByState[link->getStateId()].add(link);
		else if (auto* linkState = dynamic_cast<CAudioProcessLinkStateDef*>(child))
			linkStateDefs.add(linkState);
		else if (auto* bypassState = dynamic_cast<CAudioProcessBypassStateDef*>(child))
			bypassStateDefs.add(bypassState);
	}
	return nullptr;
}

CAudioProcessBase* CAudioProcessDef::createProcess() const
{
	return zemNew<CAudioProcess>();
}

} // namespace zem

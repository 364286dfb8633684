#pragma once

#include "Audio/CAudioProcessDefBase.h"
#include "Core/CArray.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;

// "audio:process-def": a container of child processes with the links between them, the link
// states that choose among them and the bypass states that take children out. The collections
// point at children of the shared tree and own none of them.
class CAudioProcessDef : public CAudioProcessDefBase
{
public:
	[[nodiscard]] CErrorChain* initChilds() override;
	// A new container process.
	CAudioProcessBase* createProcess() const override;

	bool isAutoLinks = false;
	CArray<CAudioProcessDefBase*> childDefs;
	// Links by their state id, each list in document order.
	CTreeMap<std::int32_t, CArray<CAudioProcessLinkDef*>> linksByState;
	CArray<CAudioProcessLinkStateDef*> linkStateDefs;
	CArray<CAudioProcessBypassStateDef*> bypassStateDefs;
};

} // namespace zem

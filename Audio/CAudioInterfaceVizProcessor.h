#pragma once

#include "Core/CCheckedObject.h"

namespace zem {

class CErrorChain;
class CInputStream;

// The editor's receiver of visualisation messages (its visualisation hub), attached to the
// interface client. Main thread.
class CAudioInterfaceVizProcessor : public CCheckedObject
{
public:
	virtual void onStartViz() = 0;
	virtual void onStopViz() = 0;
	virtual void onClearClient() = 0;
	// The message's body, positioned after the command name.
	[[nodiscard]] virtual CErrorChain* onVizData(CInputStream& stream) = 0;
	[[nodiscard]] virtual CErrorChain* onExportSlotNames(CInputStream& stream) = 0;
};

} // namespace zem

#pragma once

#include "Audio/CParamInterfaceBase.h"

namespace zem {

// The audio side of the exchange between engine and editor.
class CAudioInterfaceBase : public CParamInterfaceBase
{
public:
	[[nodiscard]] virtual CErrorChain* onListenViz() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUnlistenViz() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRequestVizData() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRequestExportSlotNames() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRequestInternalChannelCount() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRequestGroupCount() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRequestIoChannelCounts() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRequestSampleRate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onImportChannelLabels() { return nullptr; }
};

} // namespace zem

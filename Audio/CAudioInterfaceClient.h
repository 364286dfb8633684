#pragma once

#include "Audio/CParamInterfaceClient.h"

namespace zem {

class CAudioInterfaceClient : public CParamInterfaceClient
{
public:
	[[nodiscard]] virtual CErrorChain* onStartViz() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onStopViz() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onClearClient() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateInternalChannelCount() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateGroupCount() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateIoChannelCounts() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateSampleRate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onVizData() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onExportSlotNames() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onImportChannelLabels() { return nullptr; }
};

} // namespace zem

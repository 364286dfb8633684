#pragma once

#include "Audio/CAudioParamUndo.h"

namespace zem {

// The audio side of the parameter interface: undo, parameters, presets and banks.
class CParamInterfaceBase : public CAudioParamUndo
{
public:
	[[nodiscard]] virtual CErrorChain* onCreateUndoData() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRemoveUndoData() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSubmitUndoData() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRequestUndoHistory() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSetUndoHistoryPos() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onListenParam() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUnlistenParam() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onChangeParam() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onResetParam() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onListenRegistry() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUnlistenRegistry() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSetCurrentProgram() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRenamePreset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onActivateFactoryPreset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onActivatePreset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRequestPreset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRequestBank() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSetDefaultPreset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onActivateDefaultPreset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onExchangeShadowPreset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateShadowPreset() { return nullptr; }
};

} // namespace zem

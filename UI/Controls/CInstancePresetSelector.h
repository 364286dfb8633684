#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CParamInterfaceRegistryListener.h"
#include "Core/CClassDescriptor.h"
#include "Core/CStringList.h"
#include "Core/CTarget.h"
#include "UI/CView.h"
#include "UI/Controls/CReadOut.h"

#include <cstdint>

namespace zem {

// "ui:instance-preset-selector": steps the instance through the programs of its own bank and
// shows the current one's name in a readout ("preset-name-readout"). It follows the registry
// ("param-registry") through the interface client and changes nothing locally: it asks the audio
// side for another program and shows whatever the registry reports back. Both directions wrap;
// with no current program next gives the first and previous the last, and a current program
// beyond the names gives the first in both. Main thread.
class CInstancePresetSelector : public CView, public CParamInterfaceRegistryListener
{
public:
	~CInstancePresetSelector() override;

	// Binds the client and the readout and follows the readout's "text-changed".
	[[nodiscard]] CErrorChain* init() override;
	// Starts listening to the registry; its first update fills the names and the readout.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Stops listening.
	[[nodiscard]] CErrorChain* deinit() override;

	void onRegistryListen() override {}
	// The instance bank's names and current program; the factory bank's are ignored.
	void onRegistryUpdate(bool fromFactory, const CString& registryId, const CStringList& names,
		std::int32_t currentProgram) override;

	// "next-preset": asks for the program after the current one.
	[[nodiscard]] virtual CErrorChain* onNextPreset(); ZEM_HANDLER_LINE(onNextPreset)
	// "prev-preset": asks for the program before the current one.
	[[nodiscard]] virtual CErrorChain* onPrevPreset(); ZEM_HANDLER_LINE(onPrevPreset)
	// "text-changed" (the readout's): renames the current program to the readout's text.
	[[nodiscard]] virtual CErrorChain* onTextChanged(); ZEM_HANDLER_LINE(onTextChanged)

	// The program each direction asks for, from c of n programs.
	static std::int32_t nextProgram(std::int32_t current, std::int32_t count);
	static std::int32_t previousProgram(std::int32_t current, std::int32_t count);

	std::int32_t getListenerId() const { return listenerId; }
	std::int32_t getCurrentProgram() const { return currentProgram; }

	CTarget<CAudioInterfaceClient*> interfaceClient;
	CTarget<CReadOut*> presetNameReadout;

private:
	void updatePresetNameReadout();
	// The client while the selector listens and has names, else null.
	CAudioInterfaceClient* steppingClient();

	std::int32_t listenerId = -1;
	std::int32_t currentProgram = -1;
	CStringList instanceBankNames;
	CString lastRegistryId;
};

} // namespace zem

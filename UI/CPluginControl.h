#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CParamInterfaceRegistryListener.h"
#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CPluginControlDefPresetListener.h"

#include <cstdint>

namespace zem {

class CAudioPreset;

// "ui:plugin-control": the editor's plug-in-level preset commands (A/B exchange, A/B copy,
// reset to the default preset), sent to the audio side through the interface client with the
// registry listener id it gave this control. It also keeps the audio side's copy of the user's
// default preset (local application data, key "default-preset", one "aprs" record) current: read
// at start, sent once listening starts, re-read and re-sent whenever the entry changes.
//
// Without "param-registry", or without a client to listen through, the control never listens
// (id -1) and its commands send nothing. A stored default preset that does not load is logged
// and the one read before stays. Main thread, except the listener's notification.
class CPluginControl : public CObject, public CParamInterfaceRegistryListener
{
public:
	static constexpr const char* kDefaultPresetKey = "default-preset";

	CPluginControl();
	~CPluginControl() override;

	// Binds the client, reads the stored default preset and starts listening to the registry.
	[[nodiscard]] CErrorChain* init() override;
	// Follows the stored default preset from now on.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Stops following it and ends the registry listening.
	[[nodiscard]] CErrorChain* deinit() override;

	// Right after "listen-registry": the default preset read so far goes to the audio side.
	void onRegistryListen() override;

	// "on-ab": exchanges the current and the shadow preset.
	[[nodiscard]] virtual CErrorChain* onAb(); ZEM_HANDLER_LINE(onAb)
	// "on-copy": the current state becomes the shadow preset.
	[[nodiscard]] virtual CErrorChain* onCopy(); ZEM_HANDLER_LINE(onCopy)
	// "on-reset": activates the default preset.
	[[nodiscard]] virtual CErrorChain* onReset(); ZEM_HANDLER_LINE(onReset)
	// "default-preset-update" (posted by the listener): re-reads and re-sends the default preset.
	[[nodiscard]] virtual CErrorChain* onDefaultPresetUpdate(); ZEM_HANDLER_LINE(onDefaultPresetUpdate)

	// Re-reads the stored default preset. Nothing stored changes nothing; one that does not
	// load is logged and the previous one stays.
	void readDefaultPreset();
	// The stored bytes as the new default preset: an error and nothing changed when they do not
	// hold a whole record.
	[[nodiscard]] CErrorChain* takeDefaultPreset(const std::uint8_t* data, std::int32_t size);

	std::int32_t getRegistryListenerId() const { return registryListenerId; }
	bool getHasDefaultPreset() const { return hasDefaultPreset; }
	const CAudioPreset* getDefaultPreset() const { return defaultPreset; }

	CTarget<CAudioInterfaceClient*> interfaceClient;

private:
	// The client while the control listens, else null (commands then send nothing).
	CAudioInterfaceClient* listeningClient();
	void sendDefaultPreset();

	std::int32_t registryListenerId = -1;
	CPluginControlDefPresetListener defaultPresetListener;
	CAudioPreset* defaultPreset = nullptr;
	bool hasDefaultPreset = false;
};

} // namespace zem

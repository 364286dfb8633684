/*
 * Relays preset commands to the audio interface client and holds the default preset that is sent
 * along. registryListenerId links the parts: init hands it to listenRegistry, and every later
 * command goes through listeningClient, which gives null while it is -1. Stored bytes pass from
 * readDefaultPreset through takeDefaultPreset into defaultPreset, and sendDefaultPreset hands that
 * on when listening starts and after an update event.
 */
#include "UI/CPluginControl.h"

#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CPluginControl");

CPluginControl::CPluginControl() : defaultPresetListener(this) {}

CPluginControl::~CPluginControl()
{
	// The listener member is destroyed only after this body has run, so it is detached here,
	// before the preset is freed and the control comes apart.
	defaultPresetListener.detach();
	zemDelete(defaultPreset);
}

CErrorChain* CPluginControl::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	interfaceClient.setRequired(true);
	zemDelete(defaultPreset);
	defaultPreset = zemNew<CAudioPreset>();
	// The new preset is only a blank to start from: while the flag is false sendDefaultPreset does
	// not send it. It turns true once a stored record has loaded.
	hasDefaultPreset = false;
	// Read before listenRegistry, so that onRegistryListen already has the stored preset to send.
	readDefaultPreset();
	const CString& registryPath = getAttrString("param-registry");
	if (registryPath.isEmpty())
		return nullptr;
	// Without a client nothing can be sent: the control stays a non-listener (id -1), and the
	// missing client is logged by the lookup.
	if (CAudioInterfaceClient* client = interfaceClient.getChecked())
		client->listenRegistry(registryPath, this, registryListenerId);
	return nullptr;
}

CErrorChain* CPluginControl::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	defaultPresetListener.owner = this;
	// Without a local scope there is nothing to follow, and the control works on without updates.
	if (CAppData* local = CAppData::getLocalScope())
		defaultPresetListener.attach(local, CString(kDefaultPresetKey));
	return nullptr;
}

CErrorChain* CPluginControl::deinit()
{
	defaultPresetListener.detach();
	if (registryListenerId != -1)
		if (CAudioInterfaceClient* client = interfaceClient.get())
			client->unlistenRegistry(registryListenerId);
	return ZEM_PASS_UP_OBJ(CObject::deinit(), getFullName());
}

CAudioInterfaceClient* CPluginControl::listeningClient()
{
	return registryListenerId != -1 ? interfaceClient.get() : nullptr;
}

void CPluginControl::sendDefaultPreset()
{
	if (!hasDefaultPreset || defaultPreset == nullptr)
		return;
	if (CAudioInterfaceClient* client = listeningClient())
		client->setDefaultPreset(registryListenerId, *defaultPreset);
}

void CPluginControl::onRegistryListen()
{
	sendDefaultPreset();
}

CErrorChain* CPluginControl::onAb()
{
	if (CAudioInterfaceClient* client = listeningClient())
		client->exchangeShadowPreset(registryListenerId);
	return nullptr;
}

CErrorChain* CPluginControl::onCopy()
{
	if (CAudioInterfaceClient* client = listeningClient())
		client->updateShadowPreset(registryListenerId);
	return nullptr;
}

CErrorChain* CPluginControl::onReset()
{
	if (CAudioInterfaceClient* client = listeningClient())
		client->activateDefaultPreset(registryListenerId);
	return nullptr;
}

CErrorChain* CPluginControl::onDefaultPresetUpdate()
{
	readDefaultPreset();
	// When the re-read finds nothing or fails, this sends the preset held before once more.
	sendDefaultPreset();
	return nullptr;
}

void CPluginControl::readDefaultPreset()
{
	CAppData* local = CAppData::getLocalScope();
	if (local == nullptr)
		return;
	CBuffer<std::uint8_t> bytes;
	local->readData(CString(kDefaultPresetKey), bytes, CAudioPreset::kChunkId, false);
	// Nothing stored (or the entry emptied): the preset read before stays in force.
	if (bytes.size() == 0)
		return;
	// The user's default preset silently lost would make "reset" do something else than asked.
	if (CErrorChain* error = takeDefaultPreset(bytes.data(), bytes.size()))
		CErrorChain::logAndRelease(ZEM_ERROR_OBJ(error, getFullName(),
			CString("The stored default preset could not be read; the one read before stays in force.")));
}

CErrorChain* CPluginControl::takeDefaultPreset(const std::uint8_t* data, std::int32_t size)
{
	// Loaded into a separate object, because a load that fails halfway must not touch the preset
	// in use. The old one is freed only after the new one has loaded, and the control then owns
	// the new one.
	auto* loaded = zemNew<CAudioPreset>();
	CMemoryReader reader(data, size);
	if (CErrorChain* error = loaded->load(reader))
	{
		zemDelete(loaded);
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	zemDelete(defaultPreset);
	defaultPreset = loaded;
	hasDefaultPreset = true;
	return nullptr;
}

} // namespace zem

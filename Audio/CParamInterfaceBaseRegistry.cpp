// The registry commands of the interface base: listeners of registries, programs, presets and banks.
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CParamInterfaceBase.h"
#include "Core/CErrorChain.h"
#include "Core/CUpdateListener.h"
#include "Other/CParamInterfaceMessage.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CParamInterfaceBaseRegistry");

CErrorChain* CParamInterfaceBase::getRegistry(std::uint32_t listenerId, CAudioParamRegistry*& registry)
{
	// Cleared first, so a caller whose lookup fails is left with null and not an old pointer.
	registry = nullptr;
	// Held for the lookup only and released on return. The callers then run the registry's
	// operation without it, because a registry may ask for the undo mutex while holding its own;
	// taking the two in the opposite order could deadlock.
	std::lock_guard guard(m_mutex);
	CRegistryListener* const* listener = m_registryListeners.findValue(static_cast<std::int32_t>(listenerId));
	if (listener == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object '%1' found.",
			CString::fromInt(static_cast<std::int32_t>(listenerId)));
	registry = (*listener)->registry;
	// A different failure from the one above: the id is known, but no registry had the name when
	// it was registered.
	if (registry == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CParamInterfaceBase_getRegistry_ParamRegistryNULL Param registry object '%1' is NULL.",
			CString::fromInt(static_cast<std::int32_t>(listenerId)));
	return nullptr;
}

// The undo mutex guards only the lookup: the registry's names are read after it is released,
// because registries notify under their own mutex and may take the undo mutex inside.
CErrorChain* CParamInterfaceBase::onListenRegistry()
{
	CString name;
	std::uint32_t listenerId = 0;
	if (CErrorChain* error = readArgs(name, listenerId))
		return ZEM_PASS_UP(error);
	CRegistryListener* listener = nullptr;
	{
		std::lock_guard guard(m_mutex);
		auto* node = m_registryListeners.findOrInsert(static_cast<std::int32_t>(listenerId));
		// A repeated id keeps its first registry and gets no second answer.
		if (node->value != nullptr)
			return nullptr;
		// Stored even when findRegistry gives null. Later commands with this id then fail with the
		// NULL error rather than as unknown.
		node->value = zemNew<CRegistryListener>(this, m_collector->findRegistry(name), listenerId);
		// Used below after the undo mutex is released. The interface mutex, held for the whole
		// command, keeps an "unlisten-registry" from deleting the listener meanwhile.
		listener = node->value;
	}
	CAudioParamRegistry* registry = listener->registry;
	if (registry == nullptr)
		return nullptr;
	// Attached before the names are sent: a change in between may be reported twice but is not
	// missed. In the other order it could fall into the gap.
	listener->setNotifier(registry);
	sendRegistryUpdate(listenerId, registry, false);
	// For a registry that is not the master this call returns without sending.
	sendRegistryUpdate(listenerId, registry, true);
	return nullptr;
}

CErrorChain* CParamInterfaceBase::onUnlistenRegistry()
{
	std::uint32_t listenerId = 0;
	if (CErrorChain* error = readArgs(listenerId))
		return ZEM_PASS_UP(error);
	std::lock_guard guard(m_mutex);
	removeListener(m_registryListeners, listenerId);
	return nullptr;
}

CErrorChain* CParamInterfaceBase::onSetCurrentProgram()
{
	std::uint32_t listenerId = 0;
	std::int32_t index = 0;
	if (CErrorChain* error = readArgs(listenerId, index))
		return ZEM_PASS_UP(error);
	CAudioParamRegistry* registry = nullptr;
	if (CErrorChain* error = getRegistry(listenerId, registry))
		return ZEM_PASS_UP(error);
	registry->setCurrentProgram(index, this);
	return nullptr;
}

CErrorChain* CParamInterfaceBase::onRenamePreset()
{
	std::uint32_t listenerId = 0;
	std::int32_t index = 0;
	CString name;
	if (CErrorChain* error = readArgs(listenerId, index, name))
		return ZEM_PASS_UP(error);
	CAudioParamRegistry* registry = nullptr;
	if (CErrorChain* error = getRegistry(listenerId, registry))
		return ZEM_PASS_UP(error);
	// Nothing is answered from here; clients learn of new names through their CRegistryListener
	// when the registry notifies.
	registry->renamePreset(index, name, this);
	return nullptr;
}

CErrorChain* CParamInterfaceBase::onActivateFactoryPreset()
{
	std::uint32_t listenerId = 0;
	std::int32_t index = 0;
	if (CErrorChain* error = readArgs(listenerId, index))
		return ZEM_PASS_UP(error);
	CAudioParamRegistry* registry = nullptr;
	if (CErrorChain* error = getRegistry(listenerId, registry))
		return ZEM_PASS_UP(error);
	registry->activateFactoryPreset(index);
	return nullptr;
}

// The preset record is the rest of the message; the registry reads it and fails as a whole.
CErrorChain* CParamInterfaceBase::onActivatePreset()
{
	std::uint32_t listenerId = 0;
	std::int32_t group = 0;
	if (CErrorChain* error = readArgs(listenerId, group))
		return ZEM_PASS_UP(error);
	CAudioParamRegistry* registry = nullptr;
	if (CErrorChain* error = getRegistry(listenerId, registry))
		return ZEM_PASS_UP(error);
	// m_reader now stands just past group, where the record begins. Another read from it before
	// this call would shift the record.
	return ZEM_PASS_UP(registry->activatePreset(m_reader, false, group));
}

CErrorChain* CParamInterfaceBase::onRequestPreset()
{
	std::uint32_t listenerId = 0;
	std::uint32_t requestId = 0;
	std::uint32_t fromFactory = 0;
	std::int32_t index = 0;
	std::int32_t group = 0;
	if (CErrorChain* error = readArgs(listenerId, requestId, fromFactory, index, group))
		return ZEM_PASS_UP(error);
	// Any nonzero fromFactory counts as true. The requestId is only handed back in the answer, so
	// the client can match it to its request.
	return ZEM_PASS_UP(runRequest(listenerId, requestId, true, fromFactory != 0, index, group));
}

CErrorChain* CParamInterfaceBase::onRequestBank()
{
	std::uint32_t listenerId = 0;
	std::uint32_t requestId = 0;
	std::uint32_t fromFactory = 0;
	if (CErrorChain* error = readArgs(listenerId, requestId, fromFactory))
		return ZEM_PASS_UP(error);
	// The two -1 are unused: runRequest looks at index and group only when isPreset is true.
	return ZEM_PASS_UP(runRequest(listenerId, requestId, false, fromFactory != 0, -1, -1));
}

// "registry-data" goes out also when the capture fails (logged): the client's read of the
// record then fails, which is how it learns of it.
CErrorChain* CParamInterfaceBase::runRequest(std::uint32_t listenerId, std::uint32_t requestId, bool isPreset,
	bool fromFactory, std::int32_t index, std::int32_t group)
{
	// A failed lookup returns before any message is made, so here the client gets no
	// "registry-data", unlike after a failed capture.
	CAudioParamRegistry* registry = nullptr;
	if (CErrorChain* error = getRegistry(listenerId, registry))
		return ZEM_PASS_UP(error);
	CParamInterfaceMessage message("registry-data");
	// The client needs these three values before the record: whose registry, which request, and 1
	// for a preset or 0 for a bank, which tells it how to read what follows.
	message.writeUInt(listenerId);
	message.writeUInt(requestId);
	message.writeUInt(isPreset ? 1 : 0);
	if (isPreset)
		CParamInterfaceMessage::check(ZEM_PASS_UP(registry->acquirePreset(fromFactory, index, group, message.stream())));
	else
		CParamInterfaceMessage::check(ZEM_PASS_UP(registry->acquireBank(fromFactory, message.stream())));
	sendMessage(clientOf(listenerId), message);
	return nullptr;
}

CErrorChain* CParamInterfaceBase::readRegistry(CAudioParamRegistry*& registry)
{
	registry = nullptr;
	std::uint32_t listenerId = 0;
	if (CErrorChain* error = readArgs(listenerId))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(getRegistry(listenerId, registry));
}

// Takes only operations without arguments or result, so success here means that the registry was
// found and the operation was called, not what came of it.
CErrorChain* CParamInterfaceBase::runOnRegistry(void (CAudioParamRegistry::*operation)())
{
	CAudioParamRegistry* registry = nullptr;
	if (CErrorChain* error = readRegistry(registry))
		return ZEM_PASS_UP(error);
	(registry->*operation)();
	return nullptr;
}

CErrorChain* CParamInterfaceBase::onSetDefaultPreset()
{
	CAudioParamRegistry* registry = nullptr;
	if (CErrorChain* error = readRegistry(registry))
		return ZEM_PASS_UP(error);
	// Not run through runOnRegistry because the registry reads on from m_reader, just past the
	// listener id. It returns nothing, so the command succeeds whatever was read.
	registry->setDefaultPreset(m_reader);
	return nullptr;
}

CErrorChain* CParamInterfaceBase::onActivateDefaultPreset()
{
	return ZEM_PASS_UP(runOnRegistry(&CAudioParamRegistry::activateDefaultPreset));
}

CErrorChain* CParamInterfaceBase::onExchangeShadowPreset()
{
	return ZEM_PASS_UP(runOnRegistry(&CAudioParamRegistry::exchangeShadowPreset));
}

CErrorChain* CParamInterfaceBase::onUpdateShadowPreset()
{
	// As in the two handlers above, only the listener id is read; anything after it in the message
	// is ignored.
	return ZEM_PASS_UP(runOnRegistry(&CAudioParamRegistry::updateShadowPreset));
}

} // namespace zem

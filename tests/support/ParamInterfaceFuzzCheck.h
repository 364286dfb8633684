#pragma once

#include "Core/CErrorChain.h"
#include "support/ParamInterfaceInstance.h"

#include <cstddef>
#include <cstdint>

namespace zem_test {

// Runs the bytes as a command on the interface base, then lets the editor take whatever the
// command answered. Sound: a refused command comes with a message; the editor's queue is empty
// after its poll.
inline bool interfaceCommandIsSound(CParamInterfaceInstance& instance, const std::uint8_t* data, std::size_t size)
{
	const auto count = static_cast<std::int32_t>(size > 1 << 20 ? 1 << 20 : size);
	zem::CErrorChain* error = instance.baseConnector->processClientData(data, count);
	bool sound = error == nullptr || (error->lineCount() > 0 && !error->line(0).isEmpty());
	zem::CErrorChain::release(error);
	instance.clientConnector->pollBaseData();
	sound = sound && instance.baseConnector->queuedCount(instance.client->getClientId()) == 0;
	zem::CAudioParamChangeList* pending = instance.collector->takePendingChanges();
	zem::freeParamChangeList(pending);
	return sound;
}

} // namespace zem_test

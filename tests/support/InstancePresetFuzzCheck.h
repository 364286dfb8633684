#pragma once

#include "support/PluginPresetInstance.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zem_test {

// Two instances of the plug-in's parameters: the first takes outside preset and bank records,
// the second receives what the first then saves. Needs the shared tree and the application data
// scopes for as long as it lives.
class CInstancePresetFuzzCheck
{
public:
	CInstancePresetFuzzCheck() { error = target.error.empty() ? mirror.error : target.error; }

	// Activates the bytes as a preset record (first byte even) or a bank record (odd) in the
	// whole instance. Sound, "" returned: a refusal carries a message and leaves the instance's
	// state (values, names, programs) exactly as it was; an accepted record leaves a state that
	// saves and restores in another instance to the same bytes.
	std::string check(const std::uint8_t* data, std::size_t size)
	{
		if (size == 0)
			return "";
		const bool isBank = (data[0] & 1) != 0;
		const PresetBytes record(data + 1, data + size);
		// A preset can only change the current program; a bank any of them.
		auto state = [&] { return isBank ? target.acquireBank() : target.acquire(); };
		const PresetBytes before = state();
		const std::string refusal = isBank ? target.activateBank(record) : target.activate(record);
		if (!refusal.empty())
			return state() == before ? "" : "a refused record changed the instance: " + refusal;
		const PresetBytes saved = isBank ? target.acquireBank() : target.acquire();
		const std::string restored = isBank ? mirror.activateBank(saved) : mirror.activate(saved);
		if (!restored.empty())
			return "a saved state does not restore: " + restored;
		if ((isBank ? mirror.acquireBank() : mirror.acquire()) != saved)
			return "a saved state restores differently";
		return "";
	}

	std::string error;
	CPluginPresetInstance target;
	CPluginPresetInstance mirror;
};

} // namespace zem_test

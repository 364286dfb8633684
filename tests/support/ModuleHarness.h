#pragma once

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioChannelSource.h"
#include "Audio/CAudioModule.h"
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamStorage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace zem_test {

// One DSP module outside any graph: a single input channel, a buffer cache, and one value per
// parameter key (keys without a value stay unbound). The module class keeps its slots in
// `params`.
template <typename TModule, std::int32_t KeyCount = TModule::kKeyCount>
class CModuleHarness
{
public:
	explicit CModuleHarness(double rate)
	{
		module.bufferCache = &cache;
		module.sampleRate = rate;
		module.channelKey = 0;
		input.key = 0;
		inputSlot = &input;
		module.inputs = &inputSlot;
		module.inputCount = 1;
		module.outputs[0] = zem::CAudioModule::COutput{0, 0, 0, nullptr};
		module.outputCount = 1;
		module.init();
	}

	// The key reads `value` from now on (for every group and element).
	void set(std::int32_t key, double value)
	{
		zem::CAudioParamStorage& storage = storages[static_cast<std::size_t>(key)];
		storage.reset(1, zem::kParamDataReal, true, true);
		storage.setDefaultElements(&value, 1, nullptr);
		module.params[key].storage = &storage;
		module.params[key].changed = 1;
	}
	// Runs updateParams as the terminal does, the first one with every flag set.
	void update(bool first = false)
	{
		module.isFirstUpdate = first;
		if (first)
			for (auto& slot : module.params)
				slot.changed = 1;
		module.updateParams();
		module.isFirstUpdate = false;
		for (auto& slot : module.params)
			slot.changed = 0;
	}
	// The samples through the module in blocks of `block` (the last one shorter).
	std::vector<double> run(const std::vector<double>& samples, std::int32_t block = 512)
	{
		std::vector<double> result;
		result.reserve(samples.size());
		for (std::size_t start = 0; start < samples.size(); start += static_cast<std::size_t>(block))
		{
			const auto n = static_cast<std::int32_t>(std::min<std::size_t>(block, samples.size() - start));
			runBlock(samples.data() + start, n);
			// A sink module hands out nothing.
			if (const double* out = module.outputs[0].buffer)
				result.insert(result.end(), out, out + n);
			zem::CAudioBufferCache::release(module.outputs[0].buffer);
			module.outputs[0].buffer = nullptr;
		}
		return result;
	}
	// One block; the output stays in the module's output record until the caller releases it.
	void runBlock(const double* samples, std::int32_t n)
	{
		auto* buffer = static_cast<double*>(cache.acquire(static_cast<std::size_t>(std::max(n, 1)) * sizeof(double)));
		std::copy(samples, samples + n, buffer);
		input.buffer = buffer;
		module.frames = n;
		module.process();
		zem::CAudioBufferCache::release(buffer);
		input.buffer = nullptr;
	}

	zem::CAudioBufferCache cache;
	zem::CAudioChannelSource input;
	zem::CAudioChannelSource* inputSlot = nullptr;
	std::array<zem::CAudioParamStorage, static_cast<std::size_t>(KeyCount)> storages;
	TModule module;
};

} // namespace zem_test

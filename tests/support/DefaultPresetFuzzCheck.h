#pragma once

#include "Audio/CAudioPreset.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CPluginControl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zem_test {

// The stored default preset the tests start from: a name and two parameter blobs.
inline zem::CAudioPreset goodDefaultPreset()
{
	zem::CAudioPreset preset;
	preset.name = "zz99:My default";
	for (const char* name : {"modMain.modKespCompressor.ratio", "modMain.modKespCompressor.threshold"})
	{
		zem::CBuffer<std::uint8_t>& blob = preset.values.findOrInsert(zem::CString(name))->value;
		blob.resize(8);
		for (int i = 0; i < blob.size(); ++i)
			blob[i] = static_cast<std::uint8_t>(i * 17 + name[0]);
	}
	return preset;
}

// The record as the preset manager stores it.
inline std::vector<std::uint8_t> savedPreset(const zem::CAudioPreset& preset)
{
	zem::CWriteSeqBuffer out;
	zem::CErrorChain* error = preset.save(out);
	zem::CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	if (error != nullptr)
	{
		zem::CErrorChain::release(error);
		return {};
	}
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

// Offers the bytes as the stored default preset to a control that holds a good one. Sound: a
// failure comes with a message and keeps the good preset exactly; a success holds a record that
// saves and reads back the same.
inline bool defaultPresetReadIsSound(const std::uint8_t* data, std::size_t size)
{
	auto* control = zem::zemNew<zem::CPluginControl>();
	const std::vector<std::uint8_t> good = savedPreset(goodDefaultPreset());
	zem::CErrorChain* error = control->takeDefaultPreset(good.data(), static_cast<std::int32_t>(good.size()));
	bool sound = error == nullptr && control->getHasDefaultPreset();
	zem::CErrorChain::release(error);
	const auto count = static_cast<std::int32_t>(size > (1u << 24) ? (1u << 24) : size);
	error = control->takeDefaultPreset(data, count);
	const std::vector<std::uint8_t> held = savedPreset(*control->getDefaultPreset());
	if (error != nullptr)
	{
		sound = sound && error->lineCount() > 0 && !error->line(0).isEmpty() && held == good;
		zem::CErrorChain::release(error);
	}
	else
	{
		zem::CAudioPreset again;
		zem::CMemoryReader reader(held.data(), static_cast<std::int32_t>(held.size()));
		zem::CErrorChain* reread = again.load(reader);
		sound = sound && reread == nullptr && savedPreset(again) == held;
		zem::CErrorChain::release(reread);
	}
	sound = sound && control->getHasDefaultPreset();
	zem::zemDelete(control);
	return sound;
}

} // namespace zem_test

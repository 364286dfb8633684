#pragma once

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CPresetBankStore.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zem_test {

inline bool sameBytes(const zem::CBuffer<std::uint8_t>& a, const zem::CBuffer<std::uint8_t>& b)
{
	return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size())) == 0);
}

inline zem::CBuffer<std::uint8_t> serialisedBanks(const zem::CPresetBankStore& store)
{
	zem::CWriteSeqBuffer out;
	zem::CErrorChain::release(store.serialise(out));
	zem::CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	return bytes;
}

// Two banks held before the read, so that a read which changes anything shows.
inline void fillHeldBanks(zem::CPresetBankStore& store)
{
	store.banks.clear();
	for (const char* name : {"Held A", "Held B"})
	{
		zem::CAudioPresetBank* bank = store.banks.addNew();
		bank->name = zem::CString(name);
		bank->presets.addNew()->name = zem::CString("ZMTR:Kept");
	}
}

// Loads the bytes as a stored bank list over held banks. Sound: success replaces the banks with
// a list that saves to a list that reads again the same; failure gives a message and leaves the
// held banks and the generation as they were.
inline bool bankStoreLoadIsSound(const std::uint8_t* data, std::size_t size)
{
	zem::CPresetBankStore store;
	fillHeldBanks(store);
	const zem::CBuffer<std::uint8_t> held = serialisedBanks(store);
	zem::CErrorChain* error = store.loadFrom(data, static_cast<std::int32_t>(size));
	if (error != nullptr)
	{
		const bool sound = error->lineCount() > 0 && !error->line(0).isEmpty() && store.getGeneration() == 0
			&& sameBytes(serialisedBanks(store), held);
		zem::CErrorChain::release(error);
		return sound;
	}
	const zem::CBuffer<std::uint8_t> loaded = serialisedBanks(store);
	zem::CPresetBankStore again;
	zem::CErrorChain* reread = again.loadFrom(loaded.data(), loaded.size());
	const bool sound = reread == nullptr && store.getGeneration() == 1 && sameBytes(serialisedBanks(again), loaded);
	zem::CErrorChain::release(reread);
	return sound;
}

} // namespace zem_test

#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CPresetBankStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace ZEM_UNITY_ID {
namespace {

// A user's store as a preset manager reloads it after any window wrote it: `range` banks of 50
// presets, each preset with the 24 parameter values of an instance (40 bytes each).
class CStoreOnDisk
{
public:
	explicit CStoreOnDisk(int bankCount) : scope(zem::CString("Tembrix/"), zem::CString("Kesp Compressor/"), zem::CString("AppDataLocal_"))
	{
		char pattern[] = "/tmp/zem_bank_store_XXXXXX";
		if (const char* made = mkdtemp(pattern))
			folder = std::string(made) + "/";
		zem::CSystem::createFolders(zem::CString((folder + "prefs/").c_str()));
		scope.setBaseFolders(zem::CString(folder.c_str()), zem::CString((folder + "prefs/").c_str()));
		writer.setLocation(&scope, zem::CString("shared-banks"));
		for (int b = 0; b < bankCount; ++b)
		{
			zem::CAudioPresetBank* bank = writer.banks.addNew();
			bank->name = zem::CString("Bank ") + zem::CString::fromInt(b);
			for (int p = 0; p < 50; ++p)
			{
				zem::CAudioPreset* preset = bank->presets.addNew();
				preset->name = zem::CString("ZMTR:Preset ") + zem::CString::fromInt(p);
				for (int v = 0; v < 24; ++v)
				{
					zem::CBuffer<std::uint8_t>& value = preset->values.findOrInsert(zem::CString("param-") + zem::CString::fromInt(v))->value;
					value.resize(40);
					for (int i = 0; i < 40; ++i)
						value[i] = static_cast<std::uint8_t>(b + p + v + i);
				}
			}
		}
		zem::CErrorChain::logAndRelease(writer.save(nullptr));
		reader.setLocation(&scope, zem::CString("shared-banks"));
	}
	~CStoreOnDisk()
	{
		if (!folder.empty())
			std::system(("rm -rf '" + folder + "'").c_str());
	}

	std::string folder;
	zem::CAppData scope;
	zem::CPresetBankStore writer;
	zem::CPresetBankStore reader;
};

// The reload a window runs when its store's file may have changed: read, inflate, parse whole.
static void BM_CPresetBankStoreReloadFromFile(benchmark::State& state)
{
	CStoreOnDisk store(static_cast<int>(state.range(0)));
	for (auto _ : state)
		zem::CErrorChain::logAndRelease(store.reader.load(true));
	benchmark::DoNotOptimize(store.reader.banks.count());
	state.counters["banks"] = store.reader.banks.count();
}
BENCHMARK(BM_CPresetBankStoreReloadFromFile)->Arg(20)->Unit(benchmark::kMillisecond);

// The reload after a notice: the written bytes come from the scope's cache.
static void BM_CPresetBankStoreReloadFromCache(benchmark::State& state)
{
	CStoreOnDisk store(static_cast<int>(state.range(0)));
	for (auto _ : state)
		zem::CErrorChain::logAndRelease(store.reader.load(false));
	benchmark::DoNotOptimize(store.reader.banks.count());
}
BENCHMARK(BM_CPresetBankStoreReloadFromCache)->Arg(20)->Unit(benchmark::kMillisecond);

// Writing the whole store after one change.
static void BM_CPresetBankStoreSave(benchmark::State& state)
{
	CStoreOnDisk store(static_cast<int>(state.range(0)));
	for (auto _ : state)
		zem::CErrorChain::logAndRelease(store.writer.save(nullptr));
}
BENCHMARK(BM_CPresetBankStoreSave)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ZEM_UNITY_ID

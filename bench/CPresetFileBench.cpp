#include "Audio/CAudioPresetBank.h"
#include "Core/CErrorChain.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CPresetFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace ZEM_UNITY_ID {
namespace {

// A bank file as the preset manager exports and imports it: `range` presets of an instance's
// size (30 parameter values, 5.3 KB a preset, as the factory presets are).
class CBankFileOnDisk
{
public:
	explicit CBankFileOnDisk(int presetCount)
	{
		char pattern[] = "/tmp/zem_preset_file_XXXXXX";
		if (const char* made = mkdtemp(pattern))
			folder = std::string(made) + "/";
		path = zem::CString((folder + "bank.cbf").c_str());
		bank.name = zem::CString("Drums");
		for (int p = 0; p < presetCount; ++p)
		{
			zem::CAudioPreset* preset = bank.presets.addNew();
			preset->name = zem::CString("zz99:Preset ") + zem::CString::fromInt(p);
			for (int v = 0; v < 30; ++v)
			{
				zem::CBuffer<std::uint8_t>& value = preset->values.findOrInsert(zem::CString("param-") + zem::CString::fromInt(v))->value;
				value.resize(170);
				for (int i = 0; i < 170; ++i)
					value[i] = static_cast<std::uint8_t>((p * 7 + v * 3 + i) % 251);
			}
		}
		zem::CWriteSeqBuffer out;
		zem::CErrorChain::logAndRelease(bank.save(out));
		out.takeData(record);
		zem::CErrorChain::logAndRelease(zem::CPresetFile::write(path, record, zem::CAudioPresetBank::kChunkId));
	}
	~CBankFileOnDisk()
	{
		if (!folder.empty())
			std::system(("rm -rf '" + folder + "'").c_str());
	}

	std::string folder;
	zem::CString path;
	zem::CAudioPresetBank bank;
	zem::CBuffer<std::uint8_t> record;
};

// Export: the bank serialised, compressed and written through a temporary file renamed over
// the old one (synced to the device).
static void BM_CPresetFileSaveBank(benchmark::State& state)
{
	CBankFileOnDisk file(static_cast<int>(state.range(0)));
	for (auto _ : state)
	{
		zem::CWriteSeqBuffer out;
		zem::CErrorChain::logAndRelease(file.bank.save(out));
		zem::CBuffer<std::uint8_t> bytes;
		out.takeData(bytes);
		zem::CErrorChain::logAndRelease(zem::CPresetFile::write(file.path, bytes, zem::CAudioPresetBank::kChunkId));
	}
	state.counters["record_bytes"] = file.record.size();
}
BENCHMARK(BM_CPresetFileSaveBank)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

// Import: read, inflate and parse the whole bank.
static void BM_CPresetFileLoadBank(benchmark::State& state)
{
	CBankFileOnDisk file(static_cast<int>(state.range(0)));
	for (auto _ : state)
	{
		zem::CAudioPresetBank loaded;
		zem::CErrorChain::logAndRelease(zem::CPresetFile::loadBank(file.path, loaded));
		benchmark::DoNotOptimize(loaded.presets.count());
	}
}
BENCHMARK(BM_CPresetFileLoadBank)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace ZEM_UNITY_ID

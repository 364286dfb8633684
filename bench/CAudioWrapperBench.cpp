#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioThread.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CStringList.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "KespCompressor/CCreatorTables.h"
#include "KespCompressor/CStaticInit.h"

#include <benchmark/benchmark.h>

#include <cstring>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <time.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

class CBenchWrapper : public CAudioWrapper
{
public:
	void performHostEdit(std::int32_t, double) override {}
	void updateHostProgram(const CUpdateInfo*) override {}
	void beginHostEdit(std::int32_t) override {}
	void endHostEdit(std::int32_t) override {}
};

// The plug-in's shared tree and an application object. The compressor's graph stays when it is
// there and a stand-in graph (a node and the output sink) is not asked for; otherwise the stand-in
// takes the place of the main process.
class CSharedSetup
{
public:
	explicit CSharedSetup(bool useStandIn = false)
	{
		if (CClassRegistry::findCreator(CString("audio:interface-base")) == nullptr)
			CCreatorTables::registerAll();
		CResourceReader::registerResources(CStaticInit::applicationSetup().resources);
		m_previous = CObject::sharedObject();
		m_shared = zemNew<CObject>();
		m_shared->initRoot();
		CObject::setSharedObject(m_shared);
		CErrorChain::logAndRelease(m_shared->loadXMLData(CString("SharedData.xml"), true));
		CObject* audio = m_shared->findObject(CString("audio"));
		CObject* made = nullptr;
		CObject* main = audio != nullptr ? audio->findObject(CString(".modMain")) : nullptr;
		if (main != nullptr && (useStandIn || dynamic_cast<CAudioProcessDefBase*>(main) == nullptr))
		{
			main->release();
			main = nullptr;
		}
		if (audio != nullptr && main == nullptr)
		{
			CErrorChain::logAndRelease(audio->createChild(made, CString("audio:modNode"), CString("modMain"), false));
			if (audio->findObject(CString(".modOutput")) == nullptr)
				CErrorChain::logAndRelease(audio->createChild(made, CString("audio:modOutput"), CString("modOutput"), false));
		}
		if (theApplication == nullptr)
		{
			theApplication = zemNew<CApplication>();
			m_ownsApplication = true;
		}
	}
	~CSharedSetup()
	{
		if (m_ownsApplication)
		{
			zemDelete(theApplication);
			theApplication = nullptr;
		}
		CObject::setSharedObject(m_previous);
		m_shared->release();
	}

private:
	CObject* m_previous = nullptr;
	CObject* m_shared = nullptr;
	bool m_ownsApplication = false;
};

std::size_t heapInUse()
{
	const struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
}

// One instance of the plug-in's own template (registries, 38 host parameters, interface base)
// built and initialised; its memory is the heap grown by one more instance kept alive.
void BM_InstanceCreateAndInit(benchmark::State& state)
{
	CSharedSetup setup;
	std::size_t grown = 0;
	for (auto _ : state)
	{
		auto* wrapper = zemNew<CBenchWrapper>();
		CErrorChain* error = wrapper->init();
		if (error != nullptr)
		{
			CErrorChain::logAndRelease(error);
			state.SkipWithError("init failed");
			zemDelete(wrapper);
			break;
		}
		state.PauseTiming();
		zemDelete(wrapper);
		state.ResumeTiming();
	}
	{
		const std::size_t before = heapInUse();
		auto* kept = zemNew<CBenchWrapper>();
		CErrorChain::logAndRelease(kept->init());
		grown = heapInUse() - before;
		zemDelete(kept);
	}
	state.counters["bytes_per_instance"] = static_cast<double>(grown);
}
BENCHMARK(BM_InstanceCreateAndInit)->Unit(benchmark::kMicrosecond);

// processBlock with a junction for a graph: what the engine itself costs per stereo frame (slicing,
// events, the input stage with anti-denormal noise, the output stage), in 512-frame blocks with
// four automation events, in 32-bit (arg 0) or 64-bit samples (arg 1).
void BM_ProcessBlockOverhead(benchmark::State& state)
{
	CSharedSetup setup(true);
	auto* engine = zemNew<CBenchWrapper>();
	if (CErrorChain* error = engine->init())
	{
		CErrorChain::logAndRelease(error);
		state.SkipWithError("init failed");
		zemDelete(engine);
		return;
	}
	engine->connectInterface();
	engine->setSampleRate(48000.0);
	engine->activate();
	const bool isDouble = state.range(0) != 0;
	constexpr std::int32_t kFrames = 512;
	static double samples[4][kFrames];
	for (std::int32_t t = 0; t < kFrames; ++t)
		for (int c = 0; c < 4; ++c)
			samples[c][t] = 0.25 * ((t * (c + 3)) % 97) / 97.0;
	void* inputs[2] = {samples[0], samples[1]};
	void* outputs[2] = {samples[2], samples[3]};
	for (const CAudioWrapper::Bus bus : {CAudioWrapper::kMainInputBus, CAudioWrapper::kSidechainBus, CAudioWrapper::kOutputBus})
		engine->setBusFormat(bus, isDouble, false);
	engine->setChannelCounts(2, 0, 2);
	const std::int32_t hostParams = engine->getExtParamList() != nullptr ? engine->getExtParamList()->count() : 0;
	for (auto _ : state)
	{
		for (std::int32_t e = 0; e < 4 && hostParams > 0; ++e)
			engine->addBlockEvent({e * 128, CAudioBlockEvent::kParamEvent, e % hostParams, 0.25 * e});
		engine->processBlock(inputs, outputs, kFrames);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * kFrames);
	state.counters["ns_per_frame"] =
		benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	zemDelete(engine);
}
BENCHMARK(BM_ProcessBlockOverhead)->Arg(0)->Arg(1);

// The host switching processing off and on (as VST3 lets it do on the audio thread) on the
// compressor's graph after it processed: one pair per iteration, and the longest pair seen, in
// wall time (which includes the thread being preempted on a busy machine) and in the thread's
// own processor time.
void BM_SetProcessingOffOn(benchmark::State& state)
{
	CSharedSetup setup(true);
	auto* engine = zemNew<CBenchWrapper>();
	if (CErrorChain* error = engine->init())
	{
		CErrorChain::logAndRelease(error);
		state.SkipWithError("init failed");
		zemDelete(engine);
		return;
	}
	engine->connectInterface();
	engine->setSampleRate(48000.0);
	engine->activate();
	constexpr std::int32_t kFrames = 512;
	static double samples[4][kFrames];
	void* inputs[2] = {samples[0], samples[1]};
	void* outputs[2] = {samples[2], samples[3]};
	engine->setChannelCounts(2, 0, 2);
	for (int block = 0; block < 20; ++block)
		engine->processBlock(inputs, outputs, kFrames);
	CAudioThread::mark(true);
	double longest = 0.0;
	double longestCpu = 0.0;
	const auto threadMicroseconds = [] {
		timespec now{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
		return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
	};
	for (auto _ : state)
	{
		const auto start = std::chrono::steady_clock::now();
		const double startCpu = threadMicroseconds();
		engine->setProcessing(false);
		engine->setProcessing(true);
		longestCpu = std::max(longestCpu, threadMicroseconds() - startCpu);
		longest = std::max(longest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
	}
	CAudioThread::mark(false);
	state.counters["longest_us"] = longest;
	state.counters["longest_cpu_us"] = longestCpu;
	zemDelete(engine);
}
BENCHMARK(BM_SetProcessingOffOn)->Unit(benchmark::kMicrosecond);

} // namespace

// A preset state of the engine's current program whose program bank claims 900,000 empty
// presets: a few kilobytes that inflate to 7 MB.
CErrorChain* craftBankOfEmptyPresets(CAudioWrapper& engine, CBuffer<std::uint8_t>& bytes)
{
	CWriteSeqBuffer record;
	if (CErrorChain* error = engine.getMasterRegistry()->acquirePreset(false, -1, -1, record))
		return error;
	const std::int32_t trailer[3] = {static_cast<std::int32_t>(typeCode("zprg")), 0, static_cast<std::int32_t>(typeCode("zbnk"))};
	const std::int32_t count = 900000;
	CErrorChain* error = record.write(trailer, sizeof(trailer));
	if (error == nullptr)
		error = record.writeString(CString("Session Bank"));
	if (error == nullptr)
		error = record.write(&count, sizeof(count));
	const std::uint8_t empty[8] = {};
	for (std::int32_t i = 0; error == nullptr && i < count; ++i)
		error = record.write(empty, sizeof(empty));
	CBuffer<std::uint8_t> inflated;
	record.takeData(inflated);
	CWriteSeqBuffer block;
	if (error == nullptr)
		error = block.writeCompressedData(inflated, CAudioPreset::kChunkId);
	block.takeData(bytes);
	return error;
}

// A preset state of the engine's current values with `count` more values under names no
// parameter has: names no definition declares, or other spellings of the threshold's name (names
// resolve as object paths, "^" going to the parent).
CErrorChain* craftStateOfForeignNames(CAudioWrapper& engine, std::int32_t count, bool spellings, CBuffer<std::uint8_t>& bytes)
{
	CWriteSeqBuffer captured;
	if (CErrorChain* error = engine.getMasterRegistry()->acquirePreset(false, -1, -1, captured))
		return error;
	CBuffer<std::uint8_t> capturedBytes;
	captured.takeData(capturedBytes);
	CMemoryReader reader(capturedBytes.data(), capturedBytes.size());
	CAudioPreset preset;
	if (CErrorChain* error = preset.load(reader))
		return error;
	const CString threshold("modKespCompressor.threshold");
	// A spelling's value is checked against the definition it reaches; other names' values are
	// not looked at (16 bytes each fit 174,000 of them into the record limit).
	CBuffer<std::uint8_t> blob;
	if (spellings)
		blob = *preset.values.findValue(threshold);
	else
	{
		blob.resize(16);
		std::memset(blob.data(), 0, 16);
	}
	for (std::int32_t i = 0; i < count; ++i)
	{
		const CString index = CString::fromInt(i);
		preset.values[spellings ? CString("v") + index + "^modMain." + threshold : CString("no-such-") + index] = blob;
	}
	CWriteSeqBuffer record;
	CErrorChain* error = preset.save(record);
	const std::int32_t trailer[2] = {static_cast<std::int32_t>(typeCode("zprg")), 0};
	if (error == nullptr)
		error = record.write(trailer, sizeof(trailer));
	CBuffer<std::uint8_t> inflated;
	record.takeData(inflated);
	CWriteSeqBuffer block;
	if (error == nullptr)
		error = block.writeCompressedData(inflated, CAudioPreset::kChunkId);
	block.takeData(bytes);
	return error;
}

// The crafted states of BM_StateRestore's args from 3 on: names, and whether they are spellings.
struct CForeignNames
{
	std::int32_t count;
	bool spellings;
};
CForeignNames foreignNamesOf(std::int64_t arg)
{
	switch (arg)
	{
	case 3:
	case 6:
		return {20000, false};
	case 4:
		return {1000, true};
	case 5:
		return {9000, true};
	case 7:
	case 8:
		return {174000, false};
	default:
		return {0, false};
	}
}

// A state restore of the plug-in's own instance: a saved state restored (arg 0), a crafted
// 256 KiB state whose block would inflate to 256 MiB, refused (arg 1), and a crafted state whose
// program bank claims 900,000 presets, restored with its bank left out (arg 2). Then states that
// carry values under names no parameter has, each restored: 20,000 names no definition declares
// (arg 3), 1,000 and 9,000 spellings of the threshold's name (args 4, 5), and about the most names
// a state may hold, 174,000 (arg 7); and the saved state of arg 0 restored after one state of arg
// 3 (arg 6) or arg 7 (arg 8) was. "params" counts the instance's parameters afterwards and
// "saved_bytes" the state it then saves ("restores" 1: that state loads again).
void BM_StateRestore(benchmark::State& state)
{
	CSharedSetup setup;
	auto* engine = zemNew<CBenchWrapper>();
	if (CErrorChain* error = engine->init())
	{
		CErrorChain::logAndRelease(error);
		state.SkipWithError("init failed");
		zemDelete(engine);
		return;
	}
	engine->connectInterface();
	const bool isBomb = state.range(0) == 1;
	CBuffer<std::uint8_t> bytes;
	if (state.range(0) == 2)
		CErrorChain::logAndRelease(craftBankOfEmptyPresets(*engine, bytes));
	else if (isBomb)
	{
		CBuffer<std::uint8_t> zeros;
		zeros.resize(256 << 20);
		std::memset(zeros.data(), 0, static_cast<std::size_t>(zeros.size()));
		CWriteSeqBuffer writer;
		CErrorChain::logAndRelease(writer.writeCompressedData(zeros, CAudioPreset::kChunkId));
		writer.takeData(bytes);
	}
	else
		CErrorChain::logAndRelease(engine->saveState(bytes, true, false));
	const CForeignNames foreign = foreignNamesOf(state.range(0));
	const bool loadsFirst = state.range(0) == 6 || state.range(0) == 8;
	if (foreign.count > 0)
	{
		CBuffer<std::uint8_t> crafted;
		CErrorChain::logAndRelease(craftStateOfForeignNames(*engine, foreign.count, foreign.spellings, crafted));
		if (loadsFirst)
			CErrorChain::logAndRelease(engine->loadState(crafted.data(), crafted.size(), true, false));
		else
			bytes = std::move(crafted);
	}
	bool isRefused = false;
	for (auto _ : state)
	{
		CErrorChain* error = engine->loadState(bytes.data(), bytes.size(), true, false);
		isRefused = error != nullptr;
		CErrorChain::release(error);
	}
	if (isRefused != isBomb)
		state.SkipWithError(isBomb ? "the crafted state was not refused" : "the state was refused");
	state.counters["state_bytes"] = static_cast<double>(bytes.size());
	CStringList names;
	engine->getCollector()->getParamNames(names);
	state.counters["params"] = static_cast<double>(names.count());
	CBuffer<std::uint8_t> saved;
	CErrorChain::logAndRelease(engine->saveState(saved, true, false));
	state.counters["saved_bytes"] = static_cast<double>(saved.size());
	CErrorChain* restoreError = engine->loadState(saved.data(), saved.size(), true, false);
	state.counters["restores"] = restoreError == nullptr ? 1.0 : 0.0;
	CErrorChain::logAndRelease(restoreError);
	zemDelete(engine);
}
BENCHMARK(BM_StateRestore)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateRestore)->Arg(7)->Arg(8)->Iterations(3)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID

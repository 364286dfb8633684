/*
 * Measures parameter writes, applying a list of pending changes, reading through a binding, and a
 * write that passes through two chained filters. The benchmarks share CInstance, which ties 32
 * parameters to one collector and environment. A setValue() leaves a change pending in the
 * collector; the list is then taken, applied and freed, in that order. Loops that keep writing do
 * this after every 64 writes, so the pending changes stay bounded.
 */
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamBinding.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioThread.h"
#include "Audio/ParamFilters/CAudioParamFilterAComp.h"
#include "Audio/ParamFilters/CAudioParamFilterMult.h"
#include "Core/CErrorChain.h"

#include <initializer_list>

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// One instance's collector with real parameters of one element, claimed while processing runs.
struct CInstance
{
	CInstance()
	{
		info.name = "audio.bench";
		info.defValues.reset(1, kParamDataReal, false, false);
		const double value = 0.5;
		CAudioParamValueBlock block;
		// The block gets its format from the storage first; the element count and the value
		// pointer are filled in after that.
		info.defValues.setBlockFormat(block);
		block.elementCount = 1;
		block.values = &value;
		info.defValues.setValues(block);
		info.defValues.updateDefaults();
		collector.setEnv(&env);
		for (int i = 0; i < 32; ++i)
		{
			params[i] = collector.getParam(CString("plugin.p") + CString::fromInt(i).c_str());
			params[i]->setInfo(&info, nullptr, {nullptr, nullptr, true});
		}
		// Set last, so the parameters are created and given their info before processing counts as
		// running.
		env.isProcessing = true;
	}

	// Applying a list does not use it up, as BM_ApplyPendingChanges shows by applying one many
	// times, so it has to be freed here.
	void handOver()
	{
		CAudioParamChangeList* list = collector.takePendingChanges();
		collector.applyPendingChanges(list);
		freeParamChangeList(list);
	}

	// The collector holds the address of env and the parameters that of info. Both are declared
	// before the collector and therefore destroyed after it.
	CAudioEnv env;
	CAudioParamInfo info;
	CAudioParamCollector collector;
	CAudioParam* params[32] = {};
};

void BM_AudioThreadSetValue(benchmark::State& state)
{
	CInstance instance;
	CAudioThread::mark(true);
	double value = 0.0;
	int n = 0;
	for (auto _ : state)
	{
		instance.params[0]->setValue(0, nullptr, nullptr, value);
		// Successive writes carry different values: 0, 0.001, 0.002 and so on, starting again at 0
		// once 1.0 is reached.
		value = value < 1.0 ? value + 0.001 : 0.0;
		if (++n == 64)
		{
			// The hand-over is kept out of the measured time; only the writes count.
			state.PauseTiming();
			instance.handOver();
			n = 0;
			state.ResumeTiming();
		}
	}
	CAudioThread::mark(false);
}
BENCHMARK(BM_AudioThreadSetValue);

void BM_ApplyPendingChanges(benchmark::State& state)
{
	CInstance instance;
	// Each record is a write to a different parameter, so the argument must not exceed the 32
	// entries of params.
	const int records = static_cast<int>(state.range(0));
	for (int i = 0; i < records; ++i)
		instance.params[i]->setValue(0, nullptr, nullptr, 0.25);
	// The same list applied again and again: the processing copies and binding marks only.
	CAudioParamChangeList* list = instance.collector.takePendingChanges();
	for (auto _ : state)
		instance.collector.applyPendingChanges(list);
	freeParamChangeList(list);
}
BENCHMARK(BM_ApplyPendingChanges)->Arg(1)->Arg(32);

void BM_BindingRead(benchmark::State& state)
{
	CInstance instance;
	const CAudioParamStorage* values = nullptr;
	std::uint8_t changed = 0;
	std::uint32_t mask = 0;
	// The binding keeps the addresses of these three locals, so it must be removed before they go
	// out of scope. Nothing else here assigns values, so the read below relies on addBinding()
	// having filled it.
	CAudioParamBinding* binding = instance.params[0]->addBinding(&values, &changed, &mask, 0, 0);
	for (auto _ : state)
	{
		// Raised by hand so that the read takes the branch that fetches the element each time.
		changed = 1;
		benchmark::DoNotOptimize(changed != 0 ? *values->getElement(0, 0) : 0.0);
		changed = 0;
	}
	instance.params[0]->removeBinding(binding);
}
BENCHMARK(BM_BindingRead);

} // namespace

namespace {

// Builds names in the pattern CInstance uses: {6, 5} gives "plugin.p6" and "plugin.p5".
CStringList paramNames(std::initializer_list<int> indices)
{
	CStringList names;
	for (int i : indices)
		names.add(CString("plugin.p") + CString::fromInt(i).c_str());
	return names;
}

// A threshold write that runs the make-up gain filter and the output gain product behind it.
void BM_ThresholdWriteWithFilters(benchmark::State& state)
{
	CInstance instance;
	instance.env.isProcessing = false;
	auto* makeUp = zemNew<CAudioParamFilterAComp>();
	auto* product = zemNew<CAudioParamFilterMult>();
	CErrorChain::logAndRelease(makeUp->init(nullptr, &instance.collector, paramNames({0, 1, 2, 3, 4}), paramNames({5})));
	// Parameter 5 is the output of the first filter and an input of this one, which links the two:
	// a write to parameter 0 reaches 5 and then 7.
	CErrorChain::logAndRelease(product->init(nullptr, &instance.collector, paramNames({6, 5}), paramNames({7})));
	makeUp->attach();
	product->attach();
	double threshold = -20.0;
	int n = 0;
	for (auto _ : state)
	{
		instance.params[0]->setValue(0, nullptr, nullptr, threshold);
		// Runs from -20 to -1 in steps of 0.5, which makes 39 different values before it starts
		// again.
		threshold = threshold < -1.0 ? threshold + 0.5 : -20.0;
		if (++n == 64)
		{
			// Unlike in BM_AudioThreadSetValue, the timer keeps running here, so one hand-over is
			// spread over 64 writes.
			instance.handOver();
			n = 0;
		}
	}
	// The filters were initialised with the instance's collector, so they go before the instance
	// does.
	zemDelete(product);
	zemDelete(makeUp);
}
BENCHMARK(BM_ThresholdWriteWithFilters);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID

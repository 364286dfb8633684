#include "Audio/Processes/CModStageChain.h"

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <cstring>

namespace zem {

bool CModStageChain::CFormat::operator==(const CFormat& other) const
{
	if (channelCount != other.channelCount || sampleRate != other.sampleRate || latency != other.latency)
		return false;
	for (std::int32_t i = 0; i < channelCount; ++i)
		if (keys[i] != other.keys[i] || groups[i] != other.groups[i])
			return false;
	return true;
}

CModStageChain::CModStageChain()
{
	stages.ensureCapacity(CModProcessSeq::kReservedStages);
}

// As a sequence destroys its stages: the links between them go with the processes that own
// them, and no process outside the chain is touched (the resampler took the chain's routes to
// its neighbours away when it handed the chain back).
CModStageChain::~CModStageChain()
{
	while (!stages.isEmpty())
	{
		CModProcessSeq::CStage* stage = stages.last();
		stages.removeAt(stages.count() - 1);
		zemDelete(stage->process);
		zemDelete(stage);
	}
}

CModStageChain* CModStageChain::build(const CRecipe& recipe, const CKey& key, std::atomic<std::int32_t>& counter)
{
	auto* chain = zemNew<CModStageChain>();
	chain->key = key;
	chain->isUpsampler = recipe.isUpsampler;
	if (recipe.context != nullptr)
		chain->context = *recipe.context;
	chain->context.contextData = &chain->table;
	// The chain is built and primed aside; the resampler that takes it in lets its parameter
	// marks go (holdParamMarks).
	chain->context.isBuiltAside = true;
	const std::int32_t octaves = std::max(key.stages, 0) / 2;
	// Numbers in the order the octaves would be added one at a time: the first octave's rate
	// stage, then its filter, and so on outwards.
	const std::int32_t first = counter.fetch_add(2 * octaves, std::memory_order_relaxed);
	for (std::int32_t c = 0; c < octaves; ++c)
	{
		const std::int32_t n = recipe.isUpsampler ? c : octaves - 1 - c;
		const CAudioProcessDefBase* filterDef =
			n == 0 ? (recipe.isUpsampler ? recipe.upFilterDef : recipe.downFilterDef) : recipe.softFilterDef;
		if (recipe.isUpsampler)
		{
			chain->addStage(recipe, "modInterpInterp", recipe.stageDef, first + 2 * n);
			chain->addStage(recipe, "modFilter", filterDef, first + 2 * n + 1);
			const std::int32_t last = chain->stages.count() - 1;
			CModInterpolator::markFedFilter(chain->stages[last - 1]->process, chain->stages[last]->process);
		}
		else
		{
			chain->addStage(recipe, "modFilter", filterDef, first + 2 * n + 1);
			chain->addStage(recipe, "modInterpDecim", recipe.stageDef, first + 2 * n);
			const std::int32_t last = chain->stages.count() - 1;
			CModDecimator::markFeedingFilter(chain->stages[last - 1]->process, chain->stages[last]->process);
		}
	}
	chain->linkStages();
	return chain;
}

void CModStageChain::addStage(
	const CRecipe& recipe, const char* stageName, const CAudioProcessDefBase* definition, std::int32_t number)
{
	auto* stage = zemNew<CModProcessSeq::CStage>();
	stage->name = recipe.name + "." + stageName + CString::fromInt(number);
	stages.add(stage);
	const CAudioProcessContext* stageContext = recipe.context != nullptr ? &context : nullptr;
	CErrorChain::logAndRelease(CAudioProcessDefBase::instantiate(
		definition, stage->process, &stage->name, stageContext, recipe.group, recipe.element, &cache, false, false));
	// The chain is replaced as a whole when the filter choice changes; its switches keep theirs.
	if (auto* filterSwitch = dynamic_cast<CModProcessSwitch*>(stage->process))
		filterSwitch->holdChoice(key.filterIndex);
}

void CModStageChain::linkStages()
{
	CAudioProcessBase* previous = nullptr;
	for (CModProcessSeq::CStage* stage : stages)
	{
		if (stage->process == nullptr)
			continue;
		if (previous != nullptr)
			previous->connectOutput(stage->process, 0, 0);
		previous = stage->process;
	}
}

void CModStageChain::holdParamMarks(bool isHeld)
{
	for (CModProcessSeq::CStage* stage : stages)
		if (stage->process != nullptr)
			stage->process->holdParamMarks(isHeld);
}

void CModStageChain::takeChoiceSnapshots()
{
	for (CModProcessSeq::CStage* stage : stages)
		if (auto* filterSwitch = dynamic_cast<CModProcessSwitch*>(stage->process))
			filterSwitch->takeChoiceSnapshot();
}

CAudioProcessBase* CModStageChain::firstWorking() const
{
	for (CModProcessSeq::CStage* stage : stages)
		if (stage->process != nullptr)
			return stage->process;
	return nullptr;
}

CAudioProcessBase* CModStageChain::lastWorking() const
{
	for (std::int32_t i = stages.count() - 1; i >= 0; --i)
		if (stages[i]->process != nullptr)
			return stages[i]->process;
	return nullptr;
}

void CModStageChain::prime(const CFormat& format)
{
	primedFormat = format;
	isPrimed = true;
	CAudioProcessBase* first = firstWorking();
	if (first == nullptr)
	{
		outputLatency = format.latency;
		return;
	}
	// A source with the resampler's input format in front, a sink behind, both using the
	// chain's cache.
	CAudioProcessBase feeder;
	feeder.bufferCache = &cache;
	feeder.outputSampleRate = format.sampleRate;
	feeder.outputChannelCount = format.channelCount;
	for (std::int32_t i = 0; i < format.channelCount; ++i)
		feeder.outputFormat[i] = CAudioChannelFormat{format.keys[i], format.groups[i], format.latency};
	CAudioProcessBase probe;
	probe.bufferCache = &cache;
	CAudioProcessBase* last = lastWorking();
	feeder.connectOutput(first, 0, 0);
	last->connectOutput(&probe, 0, 0);

	// Base-rate lengths in steps of one buffer size class, as the engine's warm-up runs the
	// graph: the size classes those lengths take at every rate of the chain are filled.
	const std::int32_t octaves = std::clamp(key.stages / 2, 0, 6);
	const std::int32_t step = std::int32_t(CAudioBufferCache::kClassBytes / sizeof(double));
	for (std::int32_t frames = step; frames <= kMaxBaseFrames; frames += step)
		runSilentBlock(feeder, probe, isUpsampler ? frames : frames << octaves);
	outputLatency = probe.inputLatency;

	last->disconnectOutput(&probe, 0, 0);
	feeder.disconnectOutput(first, 0, 0);
	for (CModProcessSeq::CStage* stage : stages)
		if (stage->process != nullptr)
			stage->process->reset();
	for (CModProcessSeq::CStage* stage : stages)
		if (auto* filterSwitch = dynamic_cast<CModProcessSwitch*>(stage->process))
		{
			key.filterIndex = filterSwitch->currentIndex();
			break;
		}
}

void CModStageChain::runSilentBlock(CAudioProcessBase& feeder, CAudioProcessBase& probe, std::int32_t frames)
{
	feeder.blockFrames = frames;
	for (std::int32_t i = 0; i < feeder.outputChannelCount; ++i)
	{
		auto* buffer = static_cast<double*>(cache.acquire(static_cast<std::size_t>(frames) * sizeof(double)));
		if (buffer == nullptr)
			continue;
		std::memset(buffer, 0, static_cast<std::size_t>(frames) * sizeof(double));
		feeder.deliverOutput(feeder.outputFormat[i].id, buffer);
	}
	for (CModProcessSeq::CStage* stage : stages)
		if (stage->process != nullptr)
			stage->process->process();
	probe.gatherInputs();
	probe.releaseBuffers();
}

} // namespace zem

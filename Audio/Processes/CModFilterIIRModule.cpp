#include "Audio/Processes/CModFilterIIRModule.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/CBucketTable.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/MIRVO/MIRVOKernelFrame.h"
#include "Audio/MIRVO/MIRVOKernelInfo.h"
#include "Audio/MIRVO/MIRVOKernels.h"
#include "Audio/Processes/FilterModuleSetup.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zem {

namespace {

// Most generator values the module keeps on the stack while comparing.
constexpr std::int32_t kMaxIirValuesOnStack = 64;

bool sameKernels(const MIRVOKernelSet& a, const MIRVOKernelSet& b)
{
	return a.initKernel == b.initKernel && a.updateKernel == b.updateKernel && a.processKernel == b.processKernel
		&& a.stateBytes == b.stateBytes;
}

void hold(void* buffer)
{
	if (buffer != nullptr)
		++CAudioBufferCache::header(buffer)->referenceCount;
}

// Frames come from the context's pool; without a context one on the stack serves.
template <typename Fill>
void invoke(CBucketTable* context, const MIRVOKernelInfo* kernel, Fill fill)
{
	MIRVOKernelFrame local;
	MIRVOKernelFrame* frame = context != nullptr ? context->acquireFrame() : &local;
	frame->kernel = kernel;
	fill(*frame);
	for (std::int32_t i = 0; i < kernel->argumentCount; ++i)
		hold(frame->held[i]);
	kernel->function(frame);
	for (std::int32_t i = 0; i < kernel->argumentCount; ++i)
	{
		CAudioBufferCache::release(frame->held[i]);
		frame->held[i] = nullptr;
	}
	if (context != nullptr)
		context->releaseFrame(frame);
}

} // namespace

CModFilterIIRModule::~CModFilterIIRModule()
{
	releaseRunStages(0);
}

void CModFilterIIRModule::runStateKernel(CBucketTable* context, const MIRVOKernelInfo* kernel, std::int32_t count,
	void* state, double* coefficients, double rate)
{
	invoke(context, kernel, [&](MIRVOKernelFrame& frame) {
		frame.count = count;
		frame.rateOrScalar = rate;
		frame.held[0] = frame.arguments[0] = state;
		frame.held[1] = frame.arguments[1] = coefficients;
	});
}

void CModFilterIIRModule::runProcessKernel(CBucketTable* context, const MIRVOKernelInfo* kernel, std::int32_t count,
	double* output, void* state, double* input)
{
	invoke(context, kernel, [&](MIRVOKernelFrame& frame) {
		frame.count = count;
		frame.held[0] = frame.arguments[0] = output;
		frame.held[1] = frame.arguments[1] = state;
		frame.held[2] = frame.arguments[2] = input;
	});
}

void CModFilterIIRModule::regModuleParams()
{
	registerParam(kKeyIndex, indexParam);
}

CBucketTable* CModFilterIIRModule::kernelContext() const
{
	return static_cast<CBucketTable*>(contextData);
}

// Once per module object: the generator array and the generator values in allocation order.
void CModFilterIIRModule::setUp()
{
	needsSetup = false;
	genArray = resolveGenArray(*this);
	registerGeneratorParams(*this, {"count", "index", "points"}, paramNames, genParams, &genParamsChanged);
	values.ensureCapacity(genParams.count());
}

void CModFilterIIRModule::init()
{
	if (needsSetup)
		setUp();
	chain.latency = 0;
	clearStages();
	firstUpdate = true;
	isFirstBlock = true;
	onsetLength = onsetDone = onsetWait = 0;
}

void CModFilterIIRModule::releaseRunStages(std::int32_t from)
{
	for (std::int32_t i = from; i < runStages.count(); ++i)
		CAudioBufferCache::release(runStages[i].state);
	runStages.setCount(std::min(from, runStages.count()));
}

void CModFilterIIRModule::clearStages()
{
	chain.freeStages();
	releaseRunStages(0);
}

// The current generator values by position; false while one of them has no values.
bool CModFilterIIRModule::readValues(double* into) const
{
	for (std::int32_t i = 0; i < genParams.count(); ++i)
	{
		const double* value = genParams[i] != nullptr ? genParams[i]->getElement(group, element) : nullptr;
		if (value == nullptr)
			return false;
		into[i] = *value;
	}
	return true;
}

bool CModFilterIIRModule::keepsDesign(const double* current, std::int32_t count) const
{
	if (firstUpdate || runStages.isEmpty() || designRate != sampleRate || readInteger(indexParam, 0) != curIndex
		|| values.count() != count)
		return false;
	for (std::int32_t i = 0; i < count; ++i)
		if (current[i] < values[i] || current[i] > values[i])
			return false;
	return true;
}

bool CModFilterIIRModule::hasSameDesign(const CModFilterIIRModule& other) const
{
	if (firstUpdate || other.firstUpdate || curIndex != other.curIndex || designRate != other.designRate
		|| designRate != sampleRate || values.count() != other.values.count()
		|| runStages.count() != other.runStages.count())
		return false;
	for (std::int32_t i = 0; i < values.count(); ++i)
		if (values[i] < other.values[i] || values[i] > other.values[i])
			return false;
	for (std::int32_t j = 0; j < runStages.count(); ++j)
		if (!sameKernels(runStages[j].kernels, other.runStages[j].kernels) || runStages[j].state == nullptr
			|| other.runStages[j].state == nullptr)
			return false;
	return true;
}

void CModFilterIIRModule::carryStateFrom(const CAudioModule& donor)
{
	const auto* other = dynamic_cast<const CModFilterIIRModule*>(&donor);
	if (other == nullptr || runStages.isEmpty() || !hasSameDesign(*other))
		return;
	for (std::int32_t j = 0; j < runStages.count(); ++j)
		std::memcpy(runStages[j].state, other->runStages[j].state, static_cast<std::size_t>(runStages[j].kernels.stateBytes));
	keptPhase = other->keptPhase;
	// An onset in progress goes on where it was, as the states do.
	hasFiltered = other->hasFiltered;
	onsetLength = other->onsetLength;
	onsetDone = other->onsetDone;
	onsetWait = other->onsetWait;
}

// The memories are linear in the input: they map exactly as the samples do. Where the new form
// arrives inside the block, the first channel's map at the block's start and the second's at the
// arrival are exact for a pair whose side is silent (a centred signal) and for an arrival at the
// start; otherwise the second channel's memories miss what the other form added over the first
// samples, and the filter rings out a little of that. The oversampling filters map theirs where
// the encoder switches, so behind them too the new form comes at one sample.
void CModFilterIIRModule::recodePairWith(CAudioModule& second, bool toMidSide, std::int32_t at)
{
	auto* other = dynamic_cast<CModFilterIIRModule*>(&second);
	if (other == nullptr || runStages.isEmpty() || !hasSameDesign(*other))
		return;
	const double scale = toMidSide ? 0.5 : 1.0;
	// A hand-over inside the block keeps a few memories per stage: stages with more (half-bands)
	// map at the block's start.
	bool isLater = at > 0 && keptPhase < 0 && runStages.count() <= kMaxHandOverStages;
	for (std::int32_t j = 0; j < runStages.count(); ++j)
		isLater = isLater && runStages[j].kernels.memoryCount <= kMaxStageMemories;
	for (std::int32_t j = 0; j < runStages.count(); ++j)
	{
		double* a = memoriesOf(j);
		double* b = other->memoriesOf(j);
		for (std::int32_t k = 0; k < runStages[j].kernels.memoryCount; ++k)
		{
			const double sum = (a[k] + b[k]) * scale;
			const double difference = (a[k] - b[k]) * scale;
			a[k] = sum;
			if (!isLater)
				b[k] = difference;
		}
	}
	if (!isLater)
		return;
	handOverAt = at;
	pairReceiver = other;
	other->handOverAt = at;
	other->pairDonor = this;
	other->handOverScale = scale;
	other->hasHandOver = false;
}

double* CModFilterIIRModule::memoriesOf(std::int32_t stage) const
{
	return reinterpret_cast<double*>(static_cast<char*>(runStages[stage].state) + runStages[stage].kernels.memoryOffset);
}

// The first channel's memories hold (a + b) * scale of the arrival (exactly so for a silent side):
// the second's are that less twice their own share. A second that runs before its first takes
// the first's memories of the block's start.
void CModFilterIIRModule::handOverStage(std::int32_t stage)
{
	const std::int32_t count = std::min(runStages[stage].kernels.memoryCount, kMaxStageMemories);
	double* own = memoriesOf(stage);
	if (pairReceiver != nullptr)
	{
		std::copy(own, own + count, pairReceiver->handOverMemories[stage]);
		return;
	}
	if (pairDonor == nullptr || stage >= pairDonor->runStages.count())
		return;
	const double* given = hasHandOver ? handOverMemories[stage] : pairDonor->memoriesOf(stage);
	for (std::int32_t k = 0; k < count; ++k)
		own[k] = given[k] - 2.0 * handOverScale * own[k];
}

void CModFilterIIRModule::endHandOver()
{
	if (pairReceiver != nullptr)
		pairReceiver->hasHandOver = true;
	handOverAt = -1;
	pairReceiver = nullptr;
	pairDonor = nullptr;
	hasHandOver = false;
}

void CModFilterIIRModule::runStageSpan(std::int32_t k, double* out, double* in, std::int32_t from, std::int32_t count)
{
	const std::int32_t total = frames;
	frames = count;
	runStage(k, out + from, in + from);
	frames = total;
}

void CModFilterIIRModule::updateParams()
{
	const std::int32_t count = std::min(genParams.count(), kMaxIirValuesOnStack);
	double current[kMaxIirValuesOnStack];
	const bool isReadable = genArray != nullptr && genParams.count() <= kMaxIirValuesOnStack && readValues(current);
	bool isRedesignedWhilePlaying = false;
	if (isFirstUpdate && !(isReadable && keepsDesign(current, count)))
	{
		isRedesignedWhilePlaying = hasFiltered && !runStages.isEmpty();
		clearStages();
		firstUpdate = true;
	}
	if (!isReadable)
		return;
	const std::int32_t type = readInteger(indexParam, 0);
	bool changed = false;
	if (firstUpdate)
	{
		firstUpdate = false;
		curIndex = type;
		curGenerator = genArray->getGenerator(type);
		values.setCount(count);
		std::copy(current, current + count, values.begin());
		changed = true;
	}
	else
	{
		if (type != curIndex)
		{
			curIndex = type;
			curGenerator = genArray->getGenerator(type);
			clearStages();
			changed = true;
		}
		// Ordered inequality: a NaN never counts as a change.
		for (std::int32_t i = 0; i < count; ++i)
			if (current[i] < values[i] || current[i] > values[i])
			{
				values[i] = current[i];
				changed = true;
			}
	}
	if (curGenerator == nullptr)
		clearStages();
	else if (changed)
		regenerate();
	if (isRedesignedWhilePlaying && !runStages.isEmpty())
		startOnset();
}

double* CModFilterIIRModule::coefficientsOf(const CAudioFilterStage& stage)
{
	if (stage.packed != nullptr)
	{
		hold(stage.packed);
		return stage.packed;
	}
	const std::int32_t n = stage.coefficientCount();
	auto* buffer = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(std::max(n, 1)) * sizeof(double)));
	stage.copyCoefficients(buffer);
	return buffer;
}

void* CModFilterIIRModule::stateBuffer(IIRKernelStage& run)
{
	const auto bytes = static_cast<std::size_t>(run.kernels.stateBytes);
	if (run.state != nullptr && static_cast<std::size_t>(CAudioBufferCache::header(run.state)->capacity) >= bytes)
		return run.state;
	CAudioBufferCache::release(run.state);
	run.state = bufferCache->acquire(bytes);
	return run.state;
}

void CModFilterIIRModule::regenerate()
{
	// Designed aside: a design that yields nothing leaves the running filter as it is.
	CAudioFilterChain fresh;
	const CAudioFilterParams params{&paramNames, values.begin(), values.count(), nullptr};
	curGenerator->generate(fresh, params, kernelContext(), sampleRate);
	if (fresh.stageCount() == 0)
		return;
	designRate = sampleRate;
	chain.freeStages();
	for (CAudioFilterStage* stage : fresh.stages)
		chain.stages.add(stage);
	fresh.stages.clear();
	chain.latency = 0;
	for (const CAudioFilterStage* stage : chain.stages)
		if (stage->kernelSet == nullptr)
		{
			clearStages();
			return;
		}
	for (std::int32_t j = 0; j < chain.stageCount(); ++j)
	{
		const CAudioFilterStage& stage = *chain.stages[j];
		double* coefficients = coefficientsOf(stage);
		if (j == runStages.count())
			*runStages.add() = IIRKernelStage{nullptr, *stage.kernelSet};
		else if (!sameKernels(runStages[j].kernels, *stage.kernelSet))
		{
			// Another kind of stage at this place: its state layout differs, so it starts afresh.
			runStages[j].kernels = *stage.kernelSet;
			CAudioBufferCache::release(runStages[j].state);
			runStages[j].state = nullptr;
		}
		IIRKernelStage& run = runStages[j];
		if (run.state == nullptr)
			runStateKernel(kernelContext(), run.kernels.initKernel, stage.coefficientCount(), stateBuffer(run),
				coefficients, sampleRate);
		else
			runStateKernel(kernelContext(), run.kernels.updateKernel, stage.coefficientCount(), run.state, coefficients,
				sampleRate);
		CAudioBufferCache::release(coefficients);
	}
	// A stale stage must not keep filtering.
	releaseRunStages(chain.stageCount());
}

void CModFilterIIRModule::restartStates()
{
	const std::int32_t n = std::min(chain.stageCount(), runStages.count());
	for (std::int32_t i = 0; i < n; ++i)
	{
		const CAudioFilterStage& stage = *chain.stages[i];
		double* coefficients = coefficientsOf(stage);
		runStateKernel(kernelContext(), runStages[i].kernels.initKernel, stage.coefficientCount(),
			stateBuffer(runStages[i]), coefficients, sampleRate);
		CAudioBufferCache::release(coefficients);
	}
}

// The sound starts afresh: an onset in progress does not carry over.
void CModFilterIIRModule::reset()
{
	restartStates();
	handOverAt = -1;
	pairReceiver = nullptr;
	pairDonor = nullptr;
	hasHandOver = false;
	isFirstBlock = true;
	hasFiltered = false;
	onsetLength = onsetDone = onsetWait = 0;
}

void CModFilterIIRModule::noteFirstBlock()
{
	if (!isFirstBlock)
		return;
	isFirstBlock = false;
	// The filters of an oversampling chain join with it: its up-sampler fades the chain's input in
	// itself (CModResampler::fadeInFromRest).
	const bool isInChain = owner != nullptr && owner->context != nullptr && owner->context->isBuiltAside;
	if (!runStages.isEmpty() && !isInChain && joinsPlayingStream())
		startOnset();
}

void CModFilterIIRModule::startOnset()
{
	const auto* terminal = dynamic_cast<const CAudioProcessTerminalBase*>(owner);
	onsetLength = terminal != nullptr ? std::max(terminal->fadeLength, 1) : 1;
	onsetDone = 0;
	onsetWait = ownerInputLatency();
}

void CModFilterIIRModule::easeIn(double* faded, const double* input)
{
	const double step = std::numbers::pi / double(onsetLength);
	for (std::int32_t i = 0; i < frames; ++i)
	{
		// The silence before the signal reaches the module keeps the fade from starting.
		if (onsetDone == 0 && onsetWait > 0 && std::fabs(input[i]) < kStreamOnsetLevel)
		{
			--onsetWait;
			faded[i] = 0.0;
			continue;
		}
		onsetWait = 0;
		const double gain = onsetDone < onsetLength ? 0.5 - 0.5 * std::cos(step * double(onsetDone)) : 1.0;
		onsetDone = std::min(onsetDone + 1, onsetLength);
		faded[i] = gain * input[i];
	}
}

std::int32_t CModFilterIIRModule::decimatedPhase() const
{
	if (owner == nullptr || !owner->isOutputDecimated || runStages.count() != 1
		|| MIRVO_halfBandKeepingPhase(runStages[0].kernels.processKernel, 0) == nullptr)
		return -1;
	return latency & 1;
}

void CModFilterIIRModule::updateKeptPhase()
{
	const std::int32_t kept = decimatedPhase();
	if (kept == keptPhase)
		return;
	// Computing one parity leaves the other's memories stale: another choice starts afresh.
	if (keptPhase >= 0)
		restartStates();
	keptPhase = kept;
}

bool CModFilterIIRModule::canPair() const
{
	return handOverAt < 0 && outputCount >= 1 && inputCount > 0 && inputs[0] != nullptr && inputs[0]->buffer != nullptr
		&& runStages.count() == 1;
}

bool CModFilterIIRModule::processWith(CAudioModule& next)
{
	auto* other = dynamic_cast<CModFilterIIRModule*>(&next);
	if (other == nullptr || !canPair() || !other->canPair() || frames != other->frames
		|| runStages[0].kernels.processKernel != other->runStages[0].kernels.processKernel)
		return false;
	noteFirstBlock();
	other->noteFirstBlock();
	if (isEasingIn() || other->isEasingIn())
		return false;
	updateKeptPhase();
	other->updateKeptPhase();
	const MIRVOHalfBandPairFunction pair = MIRVO_halfBandPair(runStages[0].kernels.processKernel, keptPhase);
	if (pair == nullptr || keptPhase != other->keptPhase)
		return false;
	MIRVOKernelFrame first;
	MIRVOKernelFrame second;
	for (auto [frame, module] : {std::pair{&first, this}, std::pair{&second, other}})
	{
		frame->kernel = module->runStages[0].kernels.processKernel;
		frame->count = frames;
		frame->arguments[0] = module->acquireOutput();
		frame->arguments[1] = module->runStages[0].state;
		frame->arguments[2] = module->inputs[0]->buffer;
	}
	pair(&first, &second);
	hasFiltered = other->hasFiltered = true;
	outputs[0].buffer = static_cast<double*>(first.arguments[0]);
	other->outputs[0].buffer = static_cast<double*>(second.arguments[0]);
	return true;
}

void CModFilterIIRModule::runStage(std::int32_t k, double* out, double* in)
{
	const MIRVOKernelInfo* kernel = runStages[k].kernels.processKernel;
	MIRVOKernelInfo keeping;
	if (keptPhase >= 0)
	{
		keeping = *kernel;
		keeping.function = MIRVO_halfBandKeepingPhase(kernel, keptPhase);
		kernel = &keeping;
	}
	runProcessKernel(kernelContext(), kernel, frames, out, runStages[k].state, in);
}

void CModFilterIIRModule::process()
{
	if (outputCount < 1)
	{
		// Nothing ran: a receiver gets nothing from here.
		pairReceiver = nullptr;
		endHandOver();
		return;
	}
	double* input = inputCount > 0 && inputs[0] != nullptr ? inputs[0]->buffer : nullptr;
	if (runStages.isEmpty())
	{
		hold(input);
		outputs[0].buffer = input;
		return;
	}
	double* silence = nullptr;
	if (input == nullptr)
	{
		silence = acquireOutput();
		std::fill(silence, silence + frames, 0.0);
		input = silence;
	}
	updateKeptPhase();
	noteFirstBlock();
	double* faded = nullptr;
	if (isEasingIn())
	{
		faded = acquireOutput();
		easeIn(faded, input);
	}
	double* previous = faded != nullptr ? faded : input;
	const std::int32_t split = handOverAt >= 0 ? std::min(handOverAt, frames) : 0;
	for (std::int32_t k = 0; k < runStages.count(); ++k)
	{
		double* out = acquireOutput();
		if (handOverAt < 0)
			runStage(k, out, previous);
		else
		{
			runStageSpan(k, out, previous, 0, split);
			handOverStage(k);
			runStageSpan(k, out, previous, split, frames - split);
		}
		if (k > 0)
			CAudioBufferCache::release(previous);
		previous = out;
	}
	if (handOverAt >= 0)
		endHandOver();
	// The part of the input the fade holds back passes beside the stages.
	if (faded != nullptr)
		for (std::int32_t i = 0; i < frames; ++i)
			previous[i] += input[i] - faded[i];
	CAudioBufferCache::release(faded);
	CAudioBufferCache::release(silence);
	hasFiltered = true;
	outputs[0].buffer = previous;
}

} // namespace zem

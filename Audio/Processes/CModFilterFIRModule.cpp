/*
 * Designs one FIR filter from the current parameter values and runs every served channel through
 * its own copy of it. The first init() collects the generator array and the parameter positions;
 * updateParams() then has the generators fill a local chain, picks its single FIR stage, and keeps
 * or rebuilds the per-channel filters. process() only reads what that left in the three filter
 * arrays, which share the output channel as index. A channel with no entry in any of them passes
 * its input through unchanged, and the reported latency is kept in step with that.
 */
#include "Audio/Processes/CModFilterFIRModule.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/CBucketTable.h"
#include "Audio/Filters/CAudioFilterChain.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/MIRVO/CMIRVOConvolver.h"
#include "Audio/MIRVO/CMIRVODirectFIR.h"
#include "Audio/Processes/FilterModuleSetup.h"
#include "Core/CLogWriter.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace zem {

namespace {

// Bounds the value array on regenerate()'s stack, extras of the point lists included; a definition
// with more values gets no filter.
constexpr std::int32_t kMaxFirValuesOnStack = 64;

} // namespace

CModFilterFIRModule::~CModFilterFIRModule()
{
	// Frees the filters only: the joined points and the remembered taps survive clearFilters() and
	// need their own release.
	clearFilters();
	CAudioBufferCache::release(joinedPoints);
	CAudioBufferCache::release(builtTaps);
}

// The oversampling filters allocate neither "count" nor "index": their modules run the one
// filter of the generator array, as the unbound values say.
void CModFilterFIRModule::regModuleParams()
{
	const CAudioProcessDefBase* definition = owner != nullptr ? owner->definition : nullptr;
	for (const auto& [key, slot] : {std::pair<std::int32_t, CParamSlot*>{kKeyCount, &countParam},
			 {kKeyIndex, &indexParam}, {kKeyLatency, &latencyParam}, {kKeyFixSampleRate, &fixsrParam}})
		if (definition == nullptr || definition->allocsByIndex.findValue(key) != nullptr)
			registerParam(key, *slot);
}

void CModFilterFIRModule::setUp()
{
	needsSetup = false;
	const CAudioProcessDefBase* definition = owner != nullptr ? owner->definition : nullptr;
	zeroLatency = definition != nullptr && definition->getAttrBool("is-zero-latency");
	genArray = resolveGenArray(*this);
	// Must run before registerPointValues(), which looks names up in paramNames and numbers its
	// extras from genParams.count().
	registerGeneratorParams(*this, {"count", "index", "latency", "fixsr"}, paramNames, genParams, &genParamsChanged);
	registerPointValues();
}

// Point lists bring their element size and counts as extra values after the registered ones.
void CModFilterFIRModule::registerPointValues()
{
	static const char* const kPointNames[3] = {"points", "points2", "points3"};
	static const char* const kCountNames[3] = {"element-count", "element-count2", "element-count3"};
	for (std::int32_t i = 0; i < 3; ++i)
		if (const std::int32_t* position = paramNames.findValue(CString(kPointNames[i])))
			pointPositions[i] = *position;
	if (pointPositions[0] < 0)
		return;
	// Gives a name its position, reusing one already known. With 10 registered values, "points"
	// and "points2", the extras are element-size at 10, element-count at 11 and element-count2 at
	// 12, so extraCount ends at 3.
	auto extra = [this](const char* name) {
		if (const std::int32_t* known = paramNames.findValue(CString(name)))
			return *known;
		const std::int32_t position = genParams.count() + extraCount++;
		paramNames.findOrInsert(CString(name))->value = position;
		return position;
	};
	elementSizePosition = extra("element-size");
	for (std::int32_t i = 0; i < 3; ++i)
		if (pointPositions[i] >= 0)
			elementCountPositions[i] = extra(kCountNames[i]);
}

const double* CModFilterFIRModule::gatherPoints(double* values)
{
	if (pointPositions[0] < 0)
		return nullptr;
	const CAudioParamStorage* first = genParams[pointPositions[0]];
	// The first list's element size is the stride for the later lists too.
	const std::int32_t c = first->elementSize;
	values[elementSizePosition] = c;
	std::int32_t gathered = first->getGroupLength(group);
	values[elementCountPositions[0]] = gathered;
	const double* points = first->getGroupValues(group);
	for (std::int32_t i = 1; i < 3; ++i)
	{
		if (pointPositions[i] < 0)
			continue;
		const CAudioParamStorage* more = genParams[pointPositions[i]];
		const std::int32_t b = more->getGroupLength(group);
		values[elementCountPositions[i]] = b;
		// With c = 2, 3 elements so far and 4 more, the joined buffer holds 14 doubles and the new
		// ones start at offset 6. The minimum of one double keeps the request above zero when all
		// lists are empty.
		const auto total = static_cast<std::size_t>(c) * static_cast<std::size_t>(gathered + b);
		auto* joined = static_cast<double*>(bufferCache->acquire(std::max<std::size_t>(total, 1) * sizeof(double)));
		if (points != nullptr && gathered > 0)
			std::copy(points, points + static_cast<std::size_t>(c) * gathered, joined);
		if (const double* extraValues = more->getGroupValues(group); extraValues != nullptr && b > 0)
			std::copy(extraValues, extraValues + static_cast<std::size_t>(c) * b, joined + static_cast<std::size_t>(c) * gathered);
		// Released only after the copy: when the third list is joined, `points` still refers to
		// the buffer that joined the first two.
		CAudioBufferCache::release(joinedPoints);
		joinedPoints = joined;
		points = joined;
		gathered += b;
	}
	return points;
}

void CModFilterFIRModule::init()
{
	if (needsSetup)
		setUp();
}

void CModFilterFIRModule::releaseHead(FIRHead*& head)
{
	if (head == nullptr)
		return;
	CAudioBufferCache::release(head->taps);
	CAudioBufferCache::release(head->history);
	zemDelete(head);
	head = nullptr;
}

void CModFilterFIRModule::clearFilters()
{
	// No tap count equals -1, so keepFilters() refuses until buildFilters() has remembered a new
	// design.
	builtTapCount = -1;
	for (std::int32_t ch = 0; ch < kMaxChannels; ++ch)
	{
		if (convolvers[ch] != nullptr)
		{
			zemDelete(convolvers[ch]);
			convolvers[ch] = nullptr;
		}
		if (directs[ch] != nullptr)
		{
			zemDelete(directs[ch]);
			directs[ch] = nullptr;
		}
		releaseHead(heads[ch]);
	}
}

void CModFilterFIRModule::reset()
{
	for (std::int32_t ch = 0; ch < kMaxChannels; ++ch)
	{
		if (convolvers[ch] != nullptr)
			convolvers[ch]->reset();
		if (directs[ch] != nullptr)
			directs[ch]->reset();
		// The history needs no clearing here, since runHead() refills it whenever `prime` is set.
		if (heads[ch] != nullptr)
			heads[ch]->prime = true;
	}
}

double CModFilterFIRModule::readAt(const CParamSlot& slot, std::int32_t elementIndex, double unbound) const
{
	const double* value = slot.storage != nullptr ? slot.storage->getElement(group, elementIndex) : nullptr;
	return value != nullptr ? *value : unbound;
}

void CModFilterFIRModule::updateParams()
{
	// Read before regenerate() overwrites it. One output is enough to compare, as regenerate()
	// gives them all the same latency.
	const std::int32_t before = outputCount > 0 ? outputs[0].latency : 0;
	regenerate();
	// A rebuilt filter of another length moves the graph's alignment.
	if (!isFirstUpdate && outputCount > 0 && outputs[0].latency != before)
		if (auto* terminal = dynamic_cast<CAudioProcessTerminalBase*>(owner))
			terminal->outputFormatChanged = true;
}

void CModFilterFIRModule::regenerate()
{
	// Starts from the input latency alone, so that each early return below reports the right value
	// for a channel passed through.
	for (std::int32_t ch = 0; ch < outputCount; ++ch)
		outputs[ch].latency = latency;
	const std::int32_t registered = genParams.count();
	const std::int32_t valueCount = registered + extraCount;
	bool isComplete = genArray != nullptr && valueCount <= kMaxFirValuesOnStack;
	for (std::int32_t p = 0; isComplete && p < registered; ++p)
		isComplete = genParams[p] != nullptr && genParams[p]->getElement(group, element) != nullptr;
	if (!isComplete)
	{
		clearFilters();
		return;
	}
	double values[kMaxFirValuesOnStack] = {};
	const double* points = gatherPoints(values);
	auto* context = static_cast<CBucketTable*>(contextData);
	CAudioFilterChain chain;
	const double countValue = readAt(countParam, element, 1.0);
	// Rounded within 0 … 32; a NaN or infinite count becomes 0, which designs nothing and clears
	// the filters.
	const std::int32_t count = std::isfinite(countValue) ? static_cast<std::int32_t>(std::round(std::clamp(countValue, 0.0, 32.0))) : 0;
	for (std::int32_t i = 0; i < count; ++i)
	{
		// Each generator reads its own element: with element 2 and count 3 they use 2, 3 and 4.
		// Only the first was checked for values above, so later gaps read as 0.
		const std::int32_t e = element + i;
		const double indexValue = readAt(indexParam, e, 0.0);
		const std::int32_t index = std::isfinite(indexValue) ? static_cast<std::int32_t>(std::round(std::clamp(indexValue, -1e6, 1e6))) : 0;
		CAudioFilterGen* generator = genArray->getGenerator(index);
		if (generator == nullptr)
			continue;
		// Rewrites the registered values only; the extras appended by gatherPoints() stay in place
		// for every generator.
		for (std::int32_t p = 0; p < registered; ++p)
		{
			const double* value = genParams[p]->getElement(group, e);
			values[p] = value != nullptr ? *value : 0.0;
		}
		// A NaN switch counts as on.
		const double* fixed = fixsrParam.storage != nullptr ? fixsrParam.storage->getElement(group, e) : nullptr;
		const bool isFixed = fixed != nullptr && !(*fixed < 0.5);
		generator->generate(chain, CAudioFilterParams{&paramNames, values, valueCount, points}, context,
			isFixed ? kFixedDesignRate : sampleRate);
	}
	CAudioFilterStage* fir = nullptr;
	std::int32_t firCount = 0;
	// A stage with neither a kernel set nor feedback coefficients is the FIR; other stages are
	// skipped.
	for (CAudioFilterStage* stage : chain.stages)
		if (stage->kernelSet == nullptr && stage->coeffB.isEmpty())
		{
			fir = stage;
			++firCount;
		}
	if (firCount > 1 || fir == nullptr)
		clearFilters();
	if (firCount > 1)
	{
		// Timing stays true: no filter, so no filter latency either.
		char line[512];
		if (owner != nullptr && owner->fullName != nullptr && !owner->fullName->isEmpty())
			std::snprintf(line, sizeof(line), "FIR filter combining was not implemented yet! // %s", owner->fullName->c_str());
		else
			std::snprintf(line, sizeof(line), "FIR filter combining was not implemented yet!");
		writeLog(line);
		return;
	}
	if (fir == nullptr)
		return;
	// Comparing and building both need the taps in one plain array, so a stage without a packed
	// one gets it here.
	if (fir->packed == nullptr)
	{
		fir->packedCount = fir->coeffA.count();
		fir->packed = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(std::max(fir->packedCount, 1)) * sizeof(double)));
		std::copy(fir->coeffA.begin(), fir->coeffA.end(), fir->packed);
	}
	for (std::int32_t ch = 0; ch < outputCount; ++ch)
		outputs[ch].latency += chain.latency;
	// keepFilters() is asked only on a first update; any later parameter change rebuilds, even
	// when the taps come out equal.
	if (!isFirstUpdate || !keepFilters(fir->packed, fir->packedCount))
	{
		clearFilters();
		buildFilters(fir->packed, fir->packedCount);
	}
	// Input latency 100, chain latency 10 and order 7 report 100 + 10 + 128 = 238. In zero-latency
	// mode the head covers the first partition, so nothing is added.
	if (!zeroLatency)
		for (std::int32_t ch = 0; ch < outputCount; ++ch)
			outputs[ch].latency += partitionLength();
}

std::int32_t CModFilterFIRModule::partitionLength() const
{
	if (zeroLatency)
		return kHeadTaps;
	const double value = readAt(latencyParam, element, kUnboundLatency);
	const double order = std::isfinite(value) ? std::round(value) : kUnboundLatency;
	// An order of 6.6 rounds to 7 and gives 128 samples, 2 is raised to 4 and gives 16, and NaN
	// falls back to 7.
	return 1 << static_cast<std::int32_t>(std::clamp(order, double(kMinLatencyOrder), double(kMaxLatencyOrder)));
}

bool CModFilterFIRModule::keepFilters(const double* taps, std::int32_t N)
{
	// The count and null tests come first, so memcmp only runs over two arrays of N taps.
	if (builtTapCount != N || builtTaps == nullptr || builtRate != sampleRate || builtPartition != partitionLength()
		|| builtChannelCount != std::min(outputCount, kMaxChannels)
		|| std::memcmp(builtTaps, taps, sizeof(double) * static_cast<std::size_t>(N)) != 0)
		return false;
	std::int32_t from[kMaxChannels];
	for (std::int32_t ch = 0; ch < builtChannelCount; ++ch)
	{
		// Finds the slot that holds this channel's filter: built keys {1, 2} and current keys {2,
		// 1} give from = {1, 0}. All lookups finish before anything moves, so a refusal leaves the
		// arrays untouched. Keys must be distinct, or two slots would own one filter.
		from[ch] = -1;
		for (std::int32_t j = 0; j < builtChannelCount && from[ch] < 0; ++j)
			if (builtKeys[j] == outputs[ch].key)
				from[ch] = j;
		if (from[ch] < 0)
			return false;
	}
	// Reordering reads from copies, because writing a slot in place could lose a filter that a
	// later channel needs.
	CMIRVOConvolver* keptConvolvers[kMaxChannels];
	CMIRVODirectFIR* keptDirects[kMaxChannels];
	FIRHead* keptHeads[kMaxChannels];
	std::copy(convolvers, convolvers + kMaxChannels, keptConvolvers);
	std::copy(directs, directs + kMaxChannels, keptDirects);
	std::copy(heads, heads + kMaxChannels, keptHeads);
	for (std::int32_t ch = 0; ch < builtChannelCount; ++ch)
	{
		convolvers[ch] = keptConvolvers[from[ch]];
		directs[ch] = keptDirects[from[ch]];
		heads[ch] = keptHeads[from[ch]];
		builtKeys[ch] = outputs[ch].key;
	}
	return true;
}

void CModFilterFIRModule::rememberDesign(const double* taps, std::int32_t N, std::int32_t partition)
{
	// `taps` must not be builtTaps itself, which is given up here before the copy is made.
	CAudioBufferCache::release(builtTaps);
	builtTaps = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(std::max(N, 1)) * sizeof(double)));
	std::copy(taps, taps + N, builtTaps);
	builtTapCount = N;
	builtPartition = partition;
	builtRate = sampleRate;
	builtChannelCount = std::min(outputCount, kMaxChannels);
	for (std::int32_t ch = 0; ch < builtChannelCount; ++ch)
		builtKeys[ch] = outputs[ch].key;
}

void CModFilterFIRModule::buildFilters(const double* taps, std::int32_t N)
{
	std::int32_t M = 0;
	const std::int32_t partition = partitionLength();
	// In zero-latency mode 200 taps split into a head of 64 and a convolver for the other 136,
	// while 50 taps need the head alone. Otherwise M stays 0, and 96 taps go to the direct form,
	// 97 to the convolver.
	if (zeroLatency)
		M = std::min(N, kHeadTaps);
	rememberDesign(taps, N, partition);
	for (std::int32_t ch = 0; ch < outputCount && ch < kMaxChannels; ++ch)
	{
		if (M > 0)
		{
			FIRHead* head = zemNew<FIRHead>();
			head->M = M;
			head->taps = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(M) * sizeof(double)));
			std::copy(taps, taps + M, head->taps);
			head->history = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(2 * M) * sizeof(double)));
			heads[ch] = head;
		}
		if (M == 0 && N <= kDirectTaps)
		{
			directs[ch] = zemNew<CMIRVODirectFIR>();
			directs[ch]->init(bufferCache, taps, N, partition);
		}
		else if (N - M > 0)
		{
			convolvers[ch] = zemNew<CMIRVOConvolver>();
			convolvers[ch]->init(bufferCache, partition, taps + M, N - M);
		}
	}
}

void CModFilterFIRModule::runHead(FIRHead& head, const double* x, double* out, std::int32_t n, bool add)
{
	const std::int32_t M = head.M;
	double* h = head.history;
	if (head.prime)
	{
		head.prime = false;
		std::fill(h, h + 2 * M, n > 0 ? x[0] * head.primeScale : 0.0);
		// The position runs downwards so that recent[j] is the sample j steps back. With M = 4 the
		// first sample goes to h[3] and h[7] and the sum reads h[3] … h[6]; the next goes to h[2]
		// and h[6] and reads h[2] … h[5].
		head.pos = M - 1;
	}
	for (std::int32_t k = 0; k < n; ++k)
	{
		h[head.pos] = x[k];
		h[head.pos + M] = x[k];
		const double* recent = h + head.pos;
		double y = 0.0;
		for (std::int32_t j = 0; j < M; ++j)
			y += head.taps[j] * recent[j];
		out[k] = add ? out[k] + y : y;
		head.pos = head.pos == 0 ? M - 1 : head.pos - 1;
	}
}

void CModFilterFIRModule::process()
{
	for (std::int32_t ch = 0; ch < outputCount && ch < kMaxChannels; ++ch)
	{
		double* input = ch < inputCount && inputs[ch] != nullptr ? inputs[ch]->buffer : nullptr;
		CMIRVOConvolver* convolver = convolvers[ch];
		CMIRVODirectFIR* direct = directs[ch];
		FIRHead* head = heads[ch];
		if (convolver == nullptr && head == nullptr && direct == nullptr)
		{
			// Input and output now share one buffer, so the output takes a reference of its own.
			if (input != nullptr)
				++CAudioBufferCache::header(input)->referenceCount;
			outputs[ch].buffer = input;
			continue;
		}
		double* out = acquireOutput();
		double* silence = nullptr;
		// A missing input is filtered as silence, so that the samples still in the filter's memory
		// ring out.
		if (input == nullptr)
		{
			silence = acquireOutput();
			std::fill(silence, silence + frames, 0.0);
			input = silence;
		}
		const double primeScale = owner != nullptr && owner->isInputZeroStuffed ? 0.5 : 1.0;
		if (convolver != nullptr)
		{
			convolver->primeScale = primeScale;
			convolver->process(input, out, frames);
		}
		if (direct != nullptr)
		{
			// A decimator behind keeps the outputs of the parity of their latency.
			const bool decimated = owner != nullptr && owner->isOutputDecimated && frames % 2 == 0;
			// This output's latency is the decimator's input latency: 238 keeps the even samples,
			// 239 the odd ones. A block of odd length would shift the parity for the next, so then
			// -1 is set.
			direct->keptPhase = decimated ? outputs[ch].latency & 1 : -1;
			direct->primeScale = primeScale;
			direct->process(input, out, frames);
		}
		if (head != nullptr)
		{
			head->primeScale = primeScale;
			// Runs after the convolver, whose output it adds to; without one it must overwrite, as
			// the acquired buffer holds no result yet.
			runHead(*head, input, out, frames, convolver != nullptr);
		}
		CAudioBufferCache::release(silence);
		outputs[ch].buffer = out;
	}
}

} // namespace zem

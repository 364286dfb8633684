/*
 * Keeps destination parameters in step with the source parameters they are computed from. init
 * checks the name counts and resolves the names through the collector, attach joins the parameters
 * into one network and registers the filter with its sources, and the destructor takes it out of
 * their filter lists. On a change, onSourceChange locks all the parameters, and filterValues then
 * calls computeElement for each element and passes the results to the destinations. The lock array
 * holds the sources first and the destinations after them, and both writing methods index it that
 * way.
 */
#include "Audio/ParamFilters/CAudioParamFilter.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Core/CErrorChain.h"

#include <new>

namespace zem {

ZEM_ERROR_SOURCE("Audio/ParamFilters/CAudioParamFilter");

namespace {

// Parameter locks of one filter run, in fixed storage on the stack, released in reverse order.
class CLockSet
{
public:
	// The locks are built by placement new in raw storage, so their destructors have to be called
	// by hand, and only for the m_count slots in use.
	~CLockSet()
	{
		for (int i = m_count - 1; i >= 0; --i)
			locks()[i].~CAudioParamLock();
	}
	// The storage has room for 2 * kMaxParams locks, which is enough because init limits each of
	// the two lists to kMaxParams.
	CAudioParamLock* add(CAudioParam* param, CAudioParamLock* held)
	{
		return new (&locks()[m_count++]) CAudioParamLock(param, held);
	}

private:
	CAudioParamLock* locks() { return reinterpret_cast<CAudioParamLock*>(m_storage); }

	alignas(CAudioParamLock) unsigned char m_storage[sizeof(CAudioParamLock) * 2 * CAudioParamFilter::kMaxParams];
	int m_count = 0;
};

} // namespace

CAudioParamFilter::~CAudioParamFilter()
{
	if (!m_isAttached)
		return;
	// One parameter at a time: nothing needs two of them held together here, and holding them in
	// this filter's own order would put their mutexes in an order another filter may reverse.
	for (CAudioParam* param : m_srcParams)
	{
		const CAudioParamLock held(param, nullptr);
		// The index steps back after a removal so that the entry moving into the freed slot is
		// tested too.
		for (int i = 0; i < param->filters.count(); ++i)
			if (param->filters[i] == this)
				param->filters.removeAt(i--);
	}
}

// Returns null on success. All counts are checked before any name is resolved, so a failed call
// adds no parameters. More names than required are accepted, up to kMaxParams.
CErrorChain* CAudioParamFilter::init(
	CObject* definition, CAudioParamCollector* collector, const CStringList& srcNames, const CStringList& dstNames)
{
	m_definition = definition;
	m_collector = collector;
	const int n = srcNames.count();
	const int m = dstNames.count();
	if (n < getSrcParamCount())
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters %1 defined in the param "
			"filter (required %2).",
			CString::fromInt(n), CString::fromInt(getSrcParamCount()));
	// The upper limits protect the fixed arrays in attach, onSourceChange and filterValues, which
	// are sized by kMaxParams.
	if (n > kMaxParams)
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 defined in the param filter.",
			CString::fromInt(n));
	if (m < getDstParamCount())
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters %1 defined in the "
			"param filter (required %2).",
			CString::fromInt(m), CString::fromInt(getDstParamCount()));
	if (m > kMaxParams)
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters %1 defined in the param "
			"filter.",
			CString::fromInt(m));
	// The order of the names becomes the index that source() takes and, for destinations, the slot
	// of the result in computeElement's output.
	for (const CString* name : srcNames)
		m_srcParams.add(collector->getRemappedParam(*name));
	for (const CString* name : dstNames)
		m_dstParams.add(collector->getRemappedParam(*name));
	return nullptr;
}

void CAudioParamFilter::attach()
{
	CAudioParam* all[2 * kMaxParams];
	int count = 0;
	for (const CArray<CAudioParam*>* list : {&m_srcParams, &m_dstParams})
		for (CAudioParam* param : *list)
			all[count++] = param;
	// Joining comes before any locking, because the locks below rely on these parameters already
	// sharing a network.
	m_collector->joinNetwork(all, count);
	// The first lock takes the network mutex, which covers every other parameter of the filter.
	CLockSet held;
	CAudioParamLock* sourceLocks[kMaxParams];
	CAudioParamLock* first = nullptr;
	for (int i = 0; i < m_srcParams.count(); ++i)
	{
		sourceLocks[i] = held.add(m_srcParams[i], CAudioParamLock::coveringLock(first, m_srcParams[i]));
		first = first != nullptr ? first : sourceLocks[i];
	}
	for (CAudioParam* param : m_dstParams)
		held.add(param, CAudioParamLock::coveringLock(first, param));
	// The filter is registered only when every source and destination is locked, and each source
	// is given its own lock.
	for (int i = 0; i < m_srcParams.count(); ++i)
		m_srcParams[i]->addFilter(this, sourceLocks[i]);
	m_isAttached = true;
}

void CAudioParamFilter::onSourceChange(
	CAudioParamLock* lock, const CAudioParamValueBlock& block, const CAudioParamApplyContext& context)
{
	CLockSet held;
	CAudioParamLock* locks[2 * kMaxParams];
	int count = 0;
	bool formatsSet = true;
	for (const CArray<CAudioParam*>* list : {&m_srcParams, &m_dstParams})
	{
		for (CAudioParam* param : *list)
		{
			// The caller may pass no lock. If its lock is for this very parameter, that lock is
			// the holder; otherwise coveringLock looks for one that covers the parameter.
			CAudioParamLock* holder = lock != nullptr && lock->param == param ? lock : CAudioParamLock::coveringLock(lock, param);
			locks[count++] = held.add(param, holder);
			formatsSet = formatsSet && param->currentValues.isFormatSet;
		}
	}
	// The flags are read with the locks held. One parameter without a format is enough to leave
	// every destination untouched.
	if (!formatsSet)
		return;
	// Derived values are never recorded: undoing a source recomputes them.
	const CAudioParamApplyContext derived{nullptr, context.changes, context.noChangeList};
	filterValues(block, derived, locks);
}

// Yields the first double of an element. An index outside the stored values falls back to the
// parameter's default element, and the fallback is used when there is no default or no format.
double CAudioParamFilter::readValue(const CAudioParam& param, std::int32_t group, std::int32_t element, double fallback)
{
	const CAudioParamStorage& values = param.currentValues;
	if (!values.isFormatSet)
		return fallback;
	// With elementSize 3, element 2 starts at double 6. The product is taken in 64 bits so that a
	// large index does not overflow.
	if (group >= 0 && group < values.groupCount && element >= 0 && element < values.groupLengths[group])
		return values.groupValues[group][static_cast<std::int64_t>(element) * values.elementSize];
	const double* standIn = values.defaultElementAt(element);
	return standIn != nullptr ? *standIn : fallback;
}

double CAudioParamFilter::source(int index, std::int32_t group, std::int32_t element, double fallback) const
{
	return readValue(*m_srcParams[index], group, element, fallback);
}

// Returning 0 means no destination was computed, so filterValues reads the present value of each
// one instead.
int CAudioParamFilter::computeElement(std::int32_t, std::int32_t, double*) const
{
	return 0;
}

void CAudioParamFilter::filterValues(
	const CAudioParamValueBlock& block, const CAudioParamApplyContext& context, CAudioParamLock** locks)
{
	// A change to all groups is computed once, from the values of group 0.
	const std::int32_t readGroup = block.group == ALL_GROUPS ? 0 : block.group;
	std::int32_t count = block.elementCount;
	// A replacing block can be shorter than another source, whose remaining elements still need
	// results. With 2 elements at offset 0 and another source of length 5, count becomes 5.
	if (block.isReplacing)
	{
		for (CAudioParam* param : m_srcParams)
		{
			const std::int32_t length = param->currentValues.getGroupLength(readGroup);
			if (length - block.elementOffset > count)
				count = length - block.elementOffset;
		}
	}
	const int destinations = m_dstParams.count();
	CBuffer<double> values;
	values.resize(count * destinations);
	double computed[kMaxParams];
	for (std::int32_t i = 0; i < count; ++i)
	{
		const std::int32_t element = block.elementOffset + i;
		const int k = computeElement(readGroup, element, computed);
		// Each destination has its own run of count values: with count 4, element 2 of destination
		// 1 goes to slot 6. Only the first k entries of computed are read, since the rest were not
		// set.
		for (int j = 0; j < destinations; ++j)
			values[j * count + i] = j < k ? computed[j] : readValue(*m_dstParams[j], readGroup, element, 0.0);
	}
	for (int j = 0; j < destinations; ++j)
	{
		CAudioParam* destination = m_dstParams[j];
		// Starting from a copy carries over the change's other fields, such as its offset and
		// replacing flag, before the format, count and values are set for this destination.
		CAudioParamValueBlock out = block;
		destination->currentValues.setBlockFormat(out);
		out.elementCount = count;
		out.values = count > 0 ? values.data() + j * count : nullptr;
		// With two sources, the lock of destination 1 is locks[3].
		destination->setValues(out, locks[m_srcParams.count() + j], context);
	}
}

// Writes one value at offset 0 of a group in the first destination, as a replacing block. Only the
// source field is taken from the change. The block points at the value parameter, so that pointer
// is good only until this method returns.
void CAudioParamFilter::writeSingle(std::int32_t group, double value, const CAudioParamValueBlock& change,
	const CAudioParamApplyContext& context, CAudioParamLock** locks)
{
	CAudioParam* destination = m_dstParams[0];
	CAudioParamValueBlock out;
	destination->currentValues.setBlockFormat(out);
	out.group = group;
	out.elementOffset = 0;
	out.elementCount = 1;
	out.isReplacing = true;
	out.source = change.source;
	out.values = &value;
	destination->setValues(out, locks[m_srcParams.count()], context);
}

} // namespace zem

/*
 * Delays a signal through a ring of pages borrowed from a CAudioBufferCache, with an optional
 * second tap fed back into the ring. configure() has to come first, as it supplies the cache and
 * sizes the ring. A changed delay or level is faded in, and `m_routine` points to the loop that
 * fits the current taps and fades. process() calls that loop, which works in chunks, advances the
 * write position and then the fades. When a fade ends, the routine and the ring size are chosen
 * again and the rest of the block goes to the new routine.
 */
#include "Audio/CDSPModDelay.h"

#include "Audio/CAudioBufferCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zem {

CDSPModDelay::~CDSPModDelay()
{
	releasePages();
}

void CDSPModDelay::configure(
	CAudioBufferCache* cache, std::int32_t newPageSize, std::int32_t newRampLength, bool isPrimeFill, std::int32_t reserve)
{
	// The old pages go back before the page size changes. Clearing the counts as well makes
	// updateCapacity() build the ring from nothing.
	releasePages();
	m_pages.resize(0);
	pageCount = 0;
	ringLength = 0;
	m_cache = cache;
	pageSize = std::max(newPageSize, 1);
	rampLength = std::max(newRampLength, 1);
	primeFill = isPrimeFill;
	reserveSpan = std::max(reserve, 0);
	fillValue = 0.0;
	hasFeedbackTap = false;
	tap1 = CTap{};
	tap1.owner = this;
	tap2 = CTap{};
	tap2.owner = this;
	m_routine = &CDSPModDelay::processSingle;
	reset();
	updateCapacity();
}

// `size` is in samples; the byte size matches what makePage() requests for a page size of `size`.
void CDSPModDelay::reservePages(CAudioBufferCache* cache, std::int32_t size, std::int32_t count)
{
	cache->reserve(static_cast<std::size_t>(size) * sizeof(double), count);
}

void CDSPModDelay::setFeedbackTap(bool isOn)
{
	hasFeedbackTap = isOn;
	chooseRoutine();
	updateCapacity();
}

// A change during a fade is parked, not applied, and a later one replaces it. While fading from
// 100 to 200, a call with 300 parks 300, and another with 200 withdraws it. A pending -1 means
// nothing is parked.
void CDSPModDelay::setTap(CTap& tap, std::int32_t delay, double value)
{
	delay = std::max(delay, 0);
	if (tap.isRamping)
	{
		tap.pendingDelay = delay == tap.delay ? -1 : delay;
		tap.pendingValue = value == tap.value ? -1.0 : value;
		return;
	}
	if (delay == tap.delay && value == tap.value)
		return;
	// Nothing has been processed since the reset, so there is no old signal to fade from.
	if (isFresh)
	{
		tap.delay = delay;
		tap.value = value;
	}
	else
	{
		tap.previousDelay = tap.delay;
		tap.delay = delay;
		tap.pendingDelay = -1;
		tap.previousValue = tap.value;
		tap.value = value;
		tap.pendingValue = -1.0;
		startRamp(tap);
		chooseRoutine();
	}
	updateCapacity();
}

// Forgets the history but keeps the tap settings: a running fade jumps to its target, or to the
// parked change if there is one. Clearing the fades also frees the ring from covering the old
// delays.
void CDSPModDelay::reset()
{
	releasePages();
	m_writePage = 0;
	m_writeOffset = 0;
	m_counter = ringLength;
	isFresh = true;
	// Without feedback the second tap is not in use, and its fade state is left as it stands.
	for (CTap* tap : {&tap1, &tap2})
	{
		if (!tap->isRamping || (tap == &tap2 && !hasFeedbackTap))
			continue;
		if (tap->pendingDelay >= 0)
			tap->delay = tap->pendingDelay;
		tap->pendingDelay = -1;
		if (tap->pendingValue >= 0.0)
			tap->value = tap->pendingValue;
		tap->pendingValue = -1.0;
		tap->isRamping = false;
	}
	chooseRoutine();
	updateCapacity();
}

void CDSPModDelay::process(const double* in, double* out, std::int32_t count)
{
	// The fill value must be set before the routine creates pages from it. With `primeFill` the
	// time before the start then sounds like the first sample held; an empty block leaves the
	// instance fresh, as it has no such sample.
	if (isFresh)
	{
		if (!primeFill)
			isFresh = false;
		else if (count > 0)
		{
			fillValue = in[0];
			isFresh = false;
		}
	}
	(this->*m_routine)(in, out, count);
}

void CDSPModDelay::mixScaled(double* out, const double* tap, double level, const double* in, std::int32_t count)
{
	for (std::int32_t i = 0; i < count; ++i)
		out[i] = tap[i] * level + in[i];
}

void CDSPModDelay::mixAdd(double* acc, const double* in, std::int32_t count)
{
	for (std::int32_t i = 0; i < count; ++i)
		acc[i] += in[i];
}

// Writing before reading makes a delay of 0 an exact pass-through.
void CDSPModDelay::processSingle(const double* in, double* out, std::int32_t count)
{
	for (std::int32_t done = 0; done < count;)
	{
		const std::int32_t n = chunkLength(count - done, false);
		write(in + done, n);
		read(tap1.delay, out + done, n);
		advance(n);
		done += n;
	}
}

void CDSPModDelay::processSingleRamp(const double* in, double* out, std::int32_t count)
{
	double oldRead[kChunk];
	double newRead[kChunk];
	for (std::int32_t done = 0; done < count;)
	{
		const std::int32_t n = chunkLength(count - done, false);
		write(in + done, n);
		read(tap1.previousDelay, oldRead, n);
		read(tap1.delay, newRead, n);
		crossfade(tap1, oldRead, newRead, out + done, n, 1.0, 1.0);
		advance(n);
		done += n;
		// Comes after advance(), because the end of a fade may resize the ring, which is laid out
		// around the current write position.
		advanceRamp(tap1, n);
		if (m_routine != &CDSPModDelay::processSingleRamp)
		{
			(this->*m_routine)(in + done, out + done, count - done);
			return;
		}
	}
}

// Stores the input plus the scaled feedback, so each echo passes through the ring again. The
// feedback is read before the write; chunkLength() keeps a chunk within a non-zero feedback delay,
// so a delay of 10 yields at most 10 samples at a time.
void CDSPModDelay::processDual(const double* in, double* out, std::int32_t count)
{
	double feedback[kChunk];
	double written[kChunk];
	for (std::int32_t done = 0; done < count;)
	{
		const std::int32_t n = chunkLength(count - done, true);
		read(tap2.delay, feedback, n);
		mixScaled(written, feedback, tap2.value, in + done, n);
		write(written, n);
		read(tap1.delay, out + done, n);
		advance(n);
		done += n;
	}
}

void CDSPModDelay::processDualRamp(const double* in, double* out, std::int32_t count)
{
	double oldRead[kChunk];
	double newRead[kChunk];
	double written[kChunk];
	for (std::int32_t done = 0; done < count;)
	{
		const std::int32_t n = chunkLength(count - done, true);
		read(tap2.delay, newRead, n);
		if (tap2.isRamping)
		{
			read(tap2.previousDelay, oldRead, n);
			// The fade already contains the old and new feedback levels, so the input is added
			// without a further factor.
			crossfade(tap2, oldRead, newRead, written, n, tap2.previousValue, tap2.value);
			mixAdd(written, in + done, n);
		}
		else
			mixScaled(written, newRead, tap2.value, in + done, n);
		write(written, n);
		if (tap1.isRamping)
		{
			read(tap1.previousDelay, oldRead, n);
			read(tap1.delay, newRead, n);
			crossfade(tap1, oldRead, newRead, out + done, n, 1.0, 1.0);
		}
		else
			read(tap1.delay, out + done, n);
		advance(n);
		done += n;
		const bool ramped1 = tap1.isRamping;
		const bool ramped2 = tap2.isRamping;
		if (ramped1)
			advanceRamp(tap1, n);
		if (ramped2)
			advanceRamp(tap2, n);
		// While either tap still fades, chooseRoutine() keeps this routine and the loop goes on.
		if (m_routine != &CDSPModDelay::processDualRamp)
		{
			(this->*m_routine)(in + done, out + done, count - done);
			return;
		}
	}
}

// Blends along a half cosine: the weights c + 0.5 and 0.5 - c sum to one. Each next cosine follows
// from the last two by cos((k + 1)s) = 2 cos(s) cos(ks) - cos((k - 1)s), without a call per
// sample. For a ramp of 4 samples the old weights are 1, 0.854, 0.5 and 0.146. The state returns
// to the tap so that the next chunk continues smoothly.
void CDSPModDelay::crossfade(CTap& tap, const double* oldRead, const double* newRead, double* out, std::int32_t count,
	double oldScale, double newScale)
{
	double c = tap.c;
	double cp = tap.cp;
	const double q = tap.q;
	for (std::int32_t i = 0; i < count; ++i)
	{
		out[i] = (c + 0.5) * oldScale * oldRead[i] + (0.5 - c) * newScale * newRead[i];
		const double next = q * c - cp;
		cp = c;
		c = next;
	}
	tap.c = c;
	tap.cp = cp;
}

void CDSPModDelay::chooseRoutine()
{
	if (hasFeedbackTap)
		m_routine = tap1.isRamping || tap2.isRamping ? &CDSPModDelay::processDualRamp : &CDSPModDelay::processDual;
	else
		m_routine = tap1.isRamping ? &CDSPModDelay::processSingleRamp : &CDSPModDelay::processSingle;
}

void CDSPModDelay::startRamp(CTap& tap)
{
	const double step = std::numbers::pi / rampLength;
	tap.isRamping = true;
	tap.c = 0.5;
	// The value one step before the start; the cosine is symmetric, so it equals the one a step
	// after.
	tap.cp = 0.5 * std::cos(step);
	tap.q = 2.0 * std::cos(step);
	tap.rampLeft = rampLength;
}

// Chunks never exceed `rampLeft`, so a fade ends exactly at a chunk's end. A parked change then
// starts a new fade from the target just reached.
void CDSPModDelay::advanceRamp(CTap& tap, std::int32_t n)
{
	tap.rampLeft -= n;
	if (tap.rampLeft > 0)
		return;
	if (tap.pendingDelay >= 0)
	{
		tap.previousDelay = tap.delay;
		tap.delay = tap.pendingDelay;
		tap.pendingDelay = -1;
	}
	else if (tap.pendingValue >= 0.0)
		tap.previousDelay = tap.delay;
	else
	{
		tap.isRamping = false;
		chooseRoutine();
		updateCapacity();
		return;
	}
	tap.previousValue = tap.value;
	if (tap.pendingValue >= 0.0)
	{
		tap.value = tap.pendingValue;
		tap.pendingValue = -1.0;
	}
	startRamp(tap);
	updateCapacity();
}

void CDSPModDelay::updateCapacity()
{
	// A fading tap still reads at its old delay, so the ring must cover both.
	std::int32_t span = std::max(tap1.delay, tap1.isRamping ? tap1.previousDelay : 0);
	if (hasFeedbackTap)
		span = std::max({span, tap2.delay, tap2.isRamping ? tap2.previousDelay : 0});
	span = std::max(span, reserveSpan);
	// The ring comes out at least 256 samples longer than the span, room for writing a chunk of up
	// to that size before the delayed read. Pages of 256 and a span of 1000 give 1511 / 256 = 5
	// pages, or 1280 samples.
	resize(static_cast<std::int32_t>((std::int64_t(pageSize) + span + 255) / pageSize));
}

// Keeps the history in time order behind the write position: the write page moves to the end
// of the new table with the older pages before it. The oldest part of the write page (behind
// the write offset) stands for the page one ring earlier, so it moves to its own page when the
// ring grows and is taken from the page one new ring back when it shrinks.
void CDSPModDelay::resize(std::int32_t newCount)
{
	if (newCount == pageCount)
		return;
	const std::int32_t oldCount = pageCount;
	const std::int32_t offset = m_writeOffset;
	CBuffer<double*> table;
	table.resize(newCount);
	std::fill(table.data(), table.data() + newCount, nullptr);
	// The page `back` places behind the write page: with 4 pages and write page 1, back = 3 gives
	// index 2.
	auto oldAt = [&](std::int32_t back) -> double*& { return m_pages[(m_writePage - back % oldCount + oldCount) % oldCount]; };
	const std::int32_t kept = std::min(oldCount, newCount);
	for (std::int32_t k = 0; k < kept; ++k)
		std::swap(table[newCount - 1 - k], oldAt(k));
	double* writePage = kept > 0 ? table[newCount - 1] : nullptr;
	const std::size_t tailBytes = sizeof(double) * static_cast<std::size_t>(pageSize - offset);
	// Growing from 3 to 5 pages puts the write page in slot 4, the older ones in 3 and 2, and the
	// split-off tail in slot 1. Slot 0 stays null until pageAt() needs it.
	if (newCount > oldCount && writePage != nullptr)
	{
		double* earlier = makePage(false);
		std::fill(earlier, earlier + offset, fillValue);
		std::memcpy(earlier + offset, writePage + offset, tailBytes);
		std::fill(writePage + offset, writePage + pageSize, fillValue);
		table[newCount - 1 - oldCount] = earlier;
	}
	if (newCount < oldCount)
	{
		// Copied before the loop below releases that page.
		const double* earlier = oldAt(newCount);
		if (writePage != nullptr && earlier != nullptr)
			std::memcpy(writePage + offset, earlier + offset, tailBytes);
		for (std::int32_t k = newCount; k < oldCount; ++k)
		{
			double*& page = oldAt(k);
			if (page != nullptr)
				CAudioBufferCache::release(page);
			page = nullptr;
		}
	}
	m_pages.resize(newCount);
	std::memcpy(m_pages.data(), table.data(), sizeof(double*) * static_cast<std::size_t>(newCount));
	pageCount = newCount;
	ringLength = newCount * pageSize;
	m_writePage = newCount - 1;
	m_counter = ringLength + m_writePage * pageSize + offset;
}

void CDSPModDelay::releasePages()
{
	for (std::int32_t i = 0; i < m_pages.size(); ++i)
	{
		if (m_pages[i] != nullptr)
			CAudioBufferCache::release(m_pages[i]);
		m_pages[i] = nullptr;
	}
}

// The counter runs from `ringLength` up to twice that, so subtracting a delay within the ring
// cannot go negative and one wrap is enough. With a ring of 1024 and a counter of 1034, a delay of
// 100 gives 934 and a delay of 5 gives 1029 - 1024 = 5.
std::int32_t CDSPModDelay::readIndex(std::int32_t delay) const
{
	std::int32_t index = m_counter - delay;
	if (index >= ringLength)
		index -= ringLength;
	return index;
}

// Reads and writes are single copies, so a chunk must not cross a page end at any position in use,
// nor outlast a fade.
std::int32_t CDSPModDelay::chunkLength(std::int32_t left, bool withTap2) const
{
	std::int32_t n = std::min({left, kChunk, pageSize - m_writeOffset, pageRoom(readIndex(tap1.delay))});
	if (tap1.isRamping)
		n = std::min({n, tap1.rampLeft, pageRoom(readIndex(tap1.previousDelay))});
	if (withTap2)
	{
		// The feedback read must not reach samples of this chunk that are not written yet.
		n = std::min(n, pageRoom(readIndex(tap2.delay)));
		if (tap2.delay > 0)
			n = std::min(n, tap2.delay);
		if (tap2.isRamping)
		{
			n = std::min({n, tap2.rampLeft, pageRoom(readIndex(tap2.previousDelay))});
			if (tap2.previousDelay > 0)
				n = std::min(n, tap2.previousDelay);
		}
	}
	return std::max(n, 1);
}

// Never-written samples read as the fill value, so every page starts filled with it.
double* CDSPModDelay::makePage(bool fill)
{
	auto* page = static_cast<double*>(m_cache->acquire(static_cast<std::size_t>(pageSize) * sizeof(double)));
	if (fill)
		std::fill(page, page + pageSize, fillValue);
	return page;
}

// Pages are fetched on first use, by a read as well as a write.
double* CDSPModDelay::pageAt(std::int32_t index)
{
	double*& page = m_pages[index / pageSize];
	if (page == nullptr)
		page = makePage(true);
	return page + index % pageSize;
}

void CDSPModDelay::read(std::int32_t delay, double* out, std::int32_t count)
{
	std::memmove(out, pageAt(readIndex(delay)), sizeof(double) * static_cast<std::size_t>(count));
}

void CDSPModDelay::write(const double* in, std::int32_t count)
{
	std::memmove(pageAt(m_writePage * pageSize + m_writeOffset), in, sizeof(double) * static_cast<std::size_t>(count));
}

// Expects a count that stays within the write page, as chunkLength() ensures; the offset then
// lands exactly on the page end.
void CDSPModDelay::advance(std::int32_t count)
{
	m_writeOffset += count;
	m_counter += count;
	if (m_writeOffset < pageSize)
		return;
	m_writeOffset = 0;
	if (++m_writePage == pageCount)
	{
		m_writePage = 0;
		// Back at page 0 the counter drops by one ring, which keeps it in the range readIndex()
		// relies on.
		m_counter = ringLength;
	}
}

} // namespace zem

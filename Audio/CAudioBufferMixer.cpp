/*
 * Folds a run of input buffers into one output while reading as many as possible per pass. add
 * parks pointers in m_held, and once a fold has happened slot 0 holds the mixer's own accumulator,
 * marked by m_ownsAccumulator. finish or finishScaled ends the run and empties the slots; the
 * caller then holds the reference to the returned buffer.
 */
#include "Audio/CAudioBufferMixer.h"

#include "Audio/CAudioBufferCache.h"

#include <algorithm>
#include <cstddef>

namespace zem {

void CAudioBufferMixer::add(const double* buffer)
{
	if (m_heldCount < 3)
	{
		m_held[m_heldCount++] = buffer;
		return;
	}
	// After the first fold the accumulator takes one slot, so folds happen at the 4th, 7th and
	// 10th buffer.
	const double* four[4] = {m_held[0], m_held[1], m_held[2], buffer};
	double* folded = combine(four, 4);
	// The old accumulator was an input of combine, so it is released only now, and before its slot
	// is overwritten.
	dropAccumulator();
	m_held[0] = folded;
	m_heldCount = 1;
	m_ownsAccumulator = true;
}

double* CAudioBufferMixer::finish()
{
	// A lone accumulator is already the result, so its reference passes to the caller without a
	// copy.
	if (m_heldCount == 1 && m_ownsAccumulator)
	{
		m_ownsAccumulator = false;
		m_heldCount = 0;
		return const_cast<double*>(m_held[0]);
	}
	double* result = combine(m_held, m_heldCount);
	dropAccumulator();
	m_heldCount = 0;
	return result;
}

double* CAudioBufferMixer::finishScaled(double factor)
{
	// Always adds, whatever m_rule says, and never squares slot 0. With held samples 3, 4 and 2,
	// isSquaring and a factor of 0.5, the output is (3 + 16 + 4) × 0.5 = 11.5.
	auto* out = static_cast<double*>(m_cache->acquire(static_cast<std::size_t>(m_frames) * sizeof(double)));
	const double* a = m_held[0];
	const double* b1 = m_held[1];
	const double* b2 = m_held[2];
	const bool square = isSquaring;
	for (std::int32_t i = 0; i < m_frames; ++i)
	{
		double sum = a[i];
		if (m_heldCount >= 2)
			sum += square ? b1[i] * b1[i] : b1[i];
		if (m_heldCount >= 3)
			sum += square ? b2[i] * b2[i] : b2[i];
		out[i] = sum * factor;
	}
	dropAccumulator();
	m_heldCount = 0;
	return out;
}

// One pass over the samples for up to four buffers.
double* CAudioBufferMixer::combine(const double* const* buffers, std::int32_t count)
{
	auto* out = static_cast<double*>(m_cache->acquire(static_cast<std::size_t>(m_frames) * sizeof(double)));
	const double* a = buffers[0];
	// Absent inputs repeat the one before. That cannot change a maximum, but would count twice in
	// a sum, so the sums below go by count.
	const double* b = count > 1 ? buffers[1] : a;
	const double* c = count > 2 ? buffers[2] : b;
	const double* d = count > 3 ? buffers[3] : c;
	if (m_rule == Rule::Maximum)
	{
		for (std::int32_t i = 0; i < m_frames; ++i)
			out[i] = std::max(std::max(a[i], b[i]), std::max(c[i], d[i]));
		return out;
	}
	switch (count)
	{
	case 1:
		std::copy(a, a + m_frames, out);
		break;
	case 2:
		for (std::int32_t i = 0; i < m_frames; ++i)
			out[i] = a[i] + b[i];
		break;
	case 3:
		for (std::int32_t i = 0; i < m_frames; ++i)
			out[i] = a[i] + b[i] + c[i];
		break;
	default:
		for (std::int32_t i = 0; i < m_frames; ++i)
			out[i] = (a[i] + b[i]) + (c[i] + d[i]);
		break;
	}
	return out;
}

void CAudioBufferMixer::dropAccumulator()
{
	if (m_ownsAccumulator)
		CAudioBufferCache::release(const_cast<double*>(m_held[0]));
	m_ownsAccumulator = false;
}

} // namespace zem

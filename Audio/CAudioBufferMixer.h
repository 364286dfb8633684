#pragma once

#include <cstdint>

namespace zem {

class CAudioBufferCache;

// Combines buffers four at a time into buffers of its cache: up to three wait; the fourth
// folds all four into a new accumulator. Audio thread.
class CAudioBufferMixer
{
public:
	enum class Rule
	{
		Sum,
		Maximum,
	};

	CAudioBufferMixer(CAudioBufferCache* cache, std::int32_t frames, Rule rule) : m_cache(cache), m_frames(frames), m_rule(rule)
	{
	}

	// The mixer does not take a reference: the buffer must stay alive until finish.
	void add(const double* buffer);
	// Sum or maximum of everything added (at least two), in a new buffer of reference count 1.
	double* finish();
	// The finishing step of averages and DSP modules: (accumulator [+ b1 [+ b2]]) × factor, the
	// held b1 and b2 squared first when isSquaring.
	double* finishScaled(double factor);

	bool isSquaring = false;

private:
	double* combine(const double* const* buffers, std::int32_t count);
	void dropAccumulator();

	CAudioBufferCache* m_cache;
	std::int32_t m_frames;
	Rule m_rule;
	const double* m_held[3] = {};
	std::int32_t m_heldCount = 0;
	bool m_ownsAccumulator = false;
};

} // namespace zem

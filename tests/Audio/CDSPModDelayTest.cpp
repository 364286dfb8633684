/*
 * Checks a delay line that crossfades between delays and can feed a second tap back into itself.
 * Most tests push input through process in blocks, call setTap between blocks, and compare the
 * output with a slower sample-by-sample model or a directly computed expectation. Each line is
 * configured with a buffer cache before its taps are set, and the cache is declared first so that
 * it outlives the line. A delay set before any input applies at once, while a later change starts
 * a ramp.
 */
#include "Audio/CDSPModDelay.h"

#include "Audio/CAudioBufferCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAudioBufferCache;
using zem::CDSPModDelay;

namespace {

std::vector<double> noise(std::size_t n, unsigned seed = 7)
{
	std::mt19937 random(seed);
	std::uniform_real_distribution<double> value(-1.0, 1.0);
	std::vector<double> x(n);
	for (double& v : x)
		v = value(random);
	return x;
}

// The delay line's behaviour written sample by sample over the whole input history.
class CReferenceDelay
{
public:
	CReferenceDelay(int rampLength, double fill) : m_rampLength(rampLength), m_fill(fill) {}

	// Samples older than `span` are no longer held (a ring that grows cannot know them).
	void forgetOlderThan(int span) { m_forgetBefore = static_cast<long>(m_history.size()) - span; }
	// During a ramp the request is only stored, and a newer one overwrites it; asking for the
	// delay already being approached cancels it. Before the first sample there is nothing to fade
	// from, so the delay is simply taken.
	void setDelay(int d)
	{
		if (m_isRamping)
			m_pending = d == m_delay ? -1 : d;
		else if (m_history.empty())
			m_delay = d;
		else if (d != m_delay)
			start(m_delay, d);
	}
	double next(double in)
	{
		// The input is stored before any read, so a delay of 0 returns the current sample.
		m_history.push_back(in);
		if (!m_isRamping)
			return at(m_delay);
		// At step 0 e is 0.5, giving weight 1 to the old delay and 0 to the new. Halfway e is 0
		// and both weigh 0.5. The two weights add up to 1 at each step.
		const double e = 0.5 * std::cos(m_step * std::numbers::pi / m_rampLength);
		const double out = (e + 0.5) * at(m_previous) + (0.5 - e) * at(m_delay);
		if (++m_step == m_rampLength)
		{
			m_isRamping = false;
			// A stored request starts its own ramp here, from the delay just reached, and takes
			// effect with the next sample.
			if (m_pending >= 0)
				start(m_delay, m_pending);
		}
		return out;
	}

private:
	void start(int from, int to)
	{
		m_previous = from;
		m_delay = to;
		m_pending = -1;
		m_isRamping = true;
		m_step = 0;
	}
	double at(int d) const
	{
		// With one sample stored and d = 0 the index is 0, the newest. A negative index or one
		// before the forget mark yields the fill value.
		const long index = static_cast<long>(m_history.size()) - 1 - d;
		return index >= 0 && index >= m_forgetBefore ? m_history[static_cast<std::size_t>(index)] : m_fill;
	}

	std::vector<double> m_history;
	int m_rampLength;
	double m_fill;
	int m_delay = 0;
	int m_previous = 0;
	// -1 means no request is waiting; it can't be 0, which is a valid delay.
	int m_pending = -1;
	bool m_isRamping = false;
	int m_step = 0;
	long m_forgetBefore = 0;
};

// Delay changes at sample positions, applied before the block that starts there.
struct CChange
{
	std::size_t at;
	int delay;
	// For the reference: the ring held this many samples before the change made it grow.
	int heldBefore = 0;
};

// Runs x through a line in blocks of blockSize (cut at the change positions), in place.
std::vector<double> runLine(CAudioBufferCache& cache, const std::vector<double>& x, std::size_t blockSize,
	const std::vector<CChange>& changes, int pageSize = 512, int rampLength = 720, bool primeFill = false)
{
	CDSPModDelay line;
	line.configure(&cache, pageSize, rampLength, primeFill, 0);
	std::vector<double> y = x;
	std::size_t next = 0;
	for (std::size_t pos = 0; pos < x.size();)
	{
		// Changes must be sorted by position. Several at one position are all applied before the
		// block that starts there.
		while (next < changes.size() && changes[next].at == pos)
			line.setTap(line.tap1, changes[next++].delay, 0.5);
		// The block also stops at the next change: with size 1000 and changes at 1000, 1300 and
		// 1400, the calls cover 0-1000, 1000-1300, 1300-1400 and then 1400-2400.
		std::size_t end = std::min(x.size(), pos + blockSize);
		if (next < changes.size())
			end = std::min(end, changes[next].at);
		line.process(y.data() + pos, y.data() + pos, static_cast<std::int32_t>(end - pos));
		pos = end;
	}
	return y;
}

std::vector<double> runReference(const std::vector<double>& x, const std::vector<CChange>& changes, int rampLength = 720)
{
	CReferenceDelay reference(rampLength, 0.0);
	std::vector<double> y(x.size());
	std::size_t next = 0;
	for (std::size_t i = 0; i < x.size(); ++i)
	{
		while (next < changes.size() && changes[next].at == i)
		{
			// Forgetting comes before the new delay and before x[i] is stored. At position 4000
			// with 512 held, samples before 3488 read as the fill from then on.
			if (changes[next].heldBefore > 0)
				reference.forgetOlderThan(changes[next].heldBefore);
			reference.setDelay(changes[next++].delay);
		}
		y[i] = reference.next(x[i]);
	}
	return y;
}

// Returns void because gtest's fatal assertions leave the enclosing function with a plain return.
void expectClose(const std::vector<double>& a, const std::vector<double>& b, const char* what)
{
	ASSERT_EQ(a.size(), b.size());
	for (std::size_t i = 0; i < a.size(); ++i)
		ASSERT_NEAR(a[i], b[i], 1e-9) << what << " at " << i;
}

} // namespace

TEST(CDSPModDelay, SteadyDelaysAndPassThrough)
{
	CAudioBufferCache cache;
	const std::vector<double> x = noise(5000);
	// The delays include both sides of the 512-sample page and one spanning several pages. Set
	// before any input, they cause no ramp, so the output can be compared exactly.
	for (int d : {0, 1, 100, 511, 512, 2000})
	{
		const std::vector<double> y = runLine(cache, x, 300, {{0, d}});
		for (std::size_t i = 0; i < x.size(); ++i)
			ASSERT_EQ(y[i], i >= std::size_t(d) ? x[i - d] : 0.0) << d << " at " << i;
	}
}

TEST(CDSPModDelay, RingSizeFollowsTheCapacityRule)
{
	CAudioBufferCache cache;
	struct Case
	{
		int delay;
		int reserve;
		int pages;
	};
	// The page counts follow from the larger of delay and reserve, plus 256, rounded up to
	// 512-sample pages: 2000 + 256 = 2256 needs 5, 662 + 256 = 918 needs 2, and 257 + 256 = 513
	// just spills into a second.
	for (const Case& c : {Case{100, 0, 1}, Case{2000, 0, 5}, Case{0, 0, 1}, Case{100, 662, 2}, Case{257, 0, 2}})
	{
		CDSPModDelay line;
		line.configure(&cache, 512, 720, false, c.reserve);
		line.setTap(line.tap1, c.delay, 0.5);
		EXPECT_EQ(line.pageCount, c.pages) << c.delay;
		EXPECT_GE(line.ringLength, std::max(c.delay, c.reserve) + 256);
	}
}

// Ramps (a change during a ramp waits for its end, a third change replaces the second), growing
// and shrinking rings keep the history: every block size gives the reference's output.
TEST(CDSPModDelay, RampsMatchTheReferenceForEveryBlockSize)
{
	CAudioBufferCache cache;
	const std::vector<double> x = noise(20000, 3);
	const std::vector<CChange> changes = {
		{0, 100}, {1000, 300}, {1300, 2500}, {1400, 40}, {4000, 3000, 512}, {9000, 10}, {9100, 0}, {12000, 700, 512}};
	const std::vector<double> expected = runReference(x, changes);
	for (std::size_t blockSize : {1u, 100u, 257u, 1000u})
	{
		SCOPED_TRACE(blockSize);
		expectClose(runLine(cache, x, blockSize, changes), expected, "ramp");
	}
}

TEST(CDSPModDelay, RampWeightsFollowARaisedCosine)
{
	CAudioBufferCache cache;
	CDSPModDelay line;
	line.configure(&cache, 1024, 662, false, 662);
	line.setTap(line.tap1, 64, 0.5);
	// Running 64 zeros first means the line has history, so the next setTap ramps instead of
	// taking the delay at once.
	std::vector<double> block(64, 0.0);
	line.process(block.data(), block.data(), 64);
	// An impulse train: old delay 64 reads ones, new delay 32 reads twos.
	line.setTap(line.tap1, 32, 0.5);
	EXPECT_TRUE(line.tap1.isRamping);
	std::vector<double> x(1000);
	for (std::size_t i = 0; i < x.size(); ++i)
		x[i] = 1.0;
	std::vector<double> y(x.size());
	line.process(x.data(), y.data(), static_cast<std::int32_t>(x.size()));
	// Before sample 64 the old tap still reads zeros from the first block. From there both taps
	// read ones, so the expected value is 1 up to rounding.
	for (int k = 64; k < 662; ++k)
	{
		const double e = 0.5 * std::cos(k * std::numbers::pi / 662);
		ASSERT_NEAR(y[k], (e + 0.5) * 1.0 + (0.5 - e) * 1.0, 1e-9) << k;
	}
	EXPECT_FALSE(line.tap1.isRamping);
	EXPECT_EQ(line.tap1.delay, 32);
}

TEST(CDSPModDelay, PrimeFillAndReset)
{
	CAudioBufferCache cache;
	CDSPModDelay line;
	line.configure(&cache, 1024, 662, true, 662);
	line.setTap(line.tap1, 10, 0.5);
	std::vector<double> x = {0.25, 1, 2, 3};
	std::vector<double> y(4);
	// A call with no samples must not use up the priming, since there is no first sample to fill
	// with.
	line.process(x.data(), y.data(), 0);
	EXPECT_TRUE(line.isFresh);
	line.process(x.data(), y.data(), 4);
	EXPECT_EQ(y, std::vector<double>(4, 0.25));

	// A reset mid-ramp lands on the pending target and empties the line; the next block primes anew.
	line.setTap(line.tap1, 20, 0.5);
	line.setTap(line.tap1, 30, 0.5);
	EXPECT_TRUE(line.tap1.isRamping);
	line.reset();
	EXPECT_FALSE(line.tap1.isRamping);
	EXPECT_EQ(line.tap1.delay, 30);
	std::vector<double> z(40, 0.0);
	z[0] = -1;
	for (std::size_t i = 1; i < z.size(); ++i)
		z[i] = double(i);
	std::vector<double> out(40);
	line.process(z.data(), out.data(), 40);
	// Priming fills the past with z[0] = -1, so the first 30 outputs are -1; out[30] is then z[0]
	// itself and out[31] is z[1].
	for (int i = 0; i < 30; ++i)
		EXPECT_EQ(out[i], -1.0) << i;
	for (int i = 30; i < 40; ++i)
		EXPECT_EQ(out[i], z[i - 30]) << i;
}

TEST(CDSPModDelay, FeedbackTapAddsTheScaledDelayedOutput)
{
	CAudioBufferCache cache;
	const std::vector<double> x = noise(3000, 11);
	// Reference: w[n] = x[n] + g w[n - d2], y[n] = w[n - d1].
	const int d1 = 5, d2 = 300;
	const double g = 0.5;
	std::vector<double> w(x.size()), expected(x.size());
	for (std::size_t n = 0; n < x.size(); ++n)
	{
		w[n] = x[n] + (n >= std::size_t(d2) ? g * w[n - d2] : 0.0);
		expected[n] = n >= std::size_t(d1) ? w[n - d1] : 0.0;
	}
	// At 1000 a call is longer than the 300-sample feedback delay, so it depends on values of w
	// formed earlier in the same call.
	for (std::int32_t blockSize : {1, 100, 257, 1000})
	{
		CDSPModDelay line;
		line.configure(&cache, 512, 720, false, 0);
		line.setFeedbackTap(true);
		// The 0.5 passed for tap1 doesn't scale the output, as the expected y is plain w[n - d1];
		// for tap2 the same argument is the feedback gain g.
		line.setTap(line.tap1, d1, 0.5);
		line.setTap(line.tap2, d2, g);
		std::vector<double> y = x;
		for (std::int32_t pos = 0; pos < std::int32_t(x.size()); pos += blockSize)
			line.process(y.data() + pos, y.data() + pos, std::min<std::int32_t>(blockSize, std::int32_t(x.size()) - pos));
		expectClose(y, expected, "feedback");
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

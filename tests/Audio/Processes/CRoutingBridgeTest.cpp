#include "Audio/Processes/CRoutingBridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

double tone(double frequency, double level, std::int64_t frame)
{
	return level * std::sin(2.0 * M_PI * frequency * double(frame) / kRate);
}

// A channel's input (1 kHz) and its neighbour's (300 Hz), block by block from `frame`.
struct CInputs
{
	std::vector<double> own = std::vector<double>(kBlock);
	std::vector<double> neighbour = std::vector<double>(kBlock);
	void fill(std::int64_t frame)
	{
		for (int i = 0; i < kBlock; ++i)
		{
			own[std::size_t(i)] = tone(1000.0, 0.7, frame + i);
			neighbour[std::size_t(i)] = tone(300.0, 0.25, frame + i);
		}
	}
};

// The old routing made of the channel its own input at 0.3 and the neighbour's at -0.2 (the mid
// and side mixed it in); the new one makes silence. The way over plays the old sound on from the
// inputs for the hold and while the new level settles, then fades to the new one: its first
// samples are the old sound's to 1e-6, no step between two samples comes 1 dB over the old
// sound's own, and it ends on the new routing's samples.
TEST(CRoutingBridge, PlaysTheOldSoundOnFromTheInputsThenFadesIntoTheNew)
{
	auto bridge = std::make_unique<CRoutingBridge>();
	auto neighbour = std::make_unique<CRoutingBridge>();
	CInputs inputs;
	std::vector<double> out(kBlock);
	std::int64_t frame = 0;
	double ownStep = 0.0;
	double last = 0.0;
	for (; frame < 8192; frame += kBlock)
	{
		inputs.fill(frame);
		for (int i = 0; i < kBlock; ++i)
		{
			out[std::size_t(i)] = 0.3 * inputs.own[std::size_t(i)] - 0.2 * inputs.neighbour[std::size_t(i)];
			ownStep = std::max(ownStep, std::fabs(out[std::size_t(i)] - last));
			last = out[std::size_t(i)];
		}
		bridge->remember(inputs.own.data(), out.data(), kBlock);
		neighbour->remember(inputs.neighbour.data(), inputs.neighbour.data(), kBlock);
	}
	const int hold = 96;
	ASSERT_TRUE(bridge->start(neighbour.get(), neighbour->heard(), kRate, hold));
	double largestStep = 0.0;
	double firstError = 0.0;
	std::int64_t ended = -1;
	for (std::int64_t block = 0; block < 100 && bridge->isActive(); ++block, frame += kBlock)
	{
		inputs.fill(frame);
		std::fill(out.begin(), out.end(), 0.0);
		bridge->blend(out.data(), inputs.own.data(), inputs.neighbour.data(), kBlock);
		for (int i = 0; i < kBlock; ++i)
		{
			const double old = 0.3 * inputs.own[std::size_t(i)] - 0.2 * inputs.neighbour[std::size_t(i)];
			if (block == 0 && i < hold)
				firstError = std::max(firstError, std::fabs(out[std::size_t(i)] - old));
			largestStep = std::max(largestStep, std::fabs(out[std::size_t(i)] - last));
			last = out[std::size_t(i)];
		}
		ended = frame + kBlock;
	}
	EXPECT_FALSE(bridge->isActive()) << "the new routing takes over";
	EXPECT_LT(firstError, 1e-6);
	EXPECT_LE(largestStep, ownStep * std::pow(10.0, 1.0 / 20.0));
	EXPECT_EQ(last, 0.0);
	EXPECT_LT(double(ended - 8192) / kRate, CRoutingBridge::kMaxWaitSeconds + 0.05);
}

// The old routing coloured by a stage with even harmonics and an operating point that follows the
// level (the squares and the product of the two inputs): no filter of the inputs alone tells it,
// so the way over takes their squares in too and plays the old sound on from them to 1e-6.
TEST(CRoutingBridge, AColouredOldSoundIsToldFromTheSquaresOfTheInputsToo)
{
	auto bridge = std::make_unique<CRoutingBridge>();
	auto neighbour = std::make_unique<CRoutingBridge>();
	CInputs inputs;
	std::vector<double> out(kBlock);
	const auto coloured = [&](std::size_t i) {
		const double a = inputs.own[i];
		const double b = inputs.neighbour[i];
		return 0.3 * a - 0.2 * b + 0.5 * a * a - 0.1 * a * b;
	};
	std::int64_t frame = 0;
	for (; frame < 8192; frame += kBlock)
	{
		inputs.fill(frame);
		for (int i = 0; i < kBlock; ++i)
			out[std::size_t(i)] = coloured(std::size_t(i));
		bridge->remember(inputs.own.data(), out.data(), kBlock);
		neighbour->remember(inputs.neighbour.data(), inputs.neighbour.data(), kBlock);
	}
	ASSERT_TRUE(bridge->start(neighbour.get(), neighbour->heard(), kRate, kBlock));
	inputs.fill(frame);
	std::fill(out.begin(), out.end(), 0.0);
	bridge->blend(out.data(), inputs.own.data(), inputs.neighbour.data(), kBlock);
	double error = 0.0;
	for (int i = 0; i < kBlock; ++i)
		error = std::max(error, std::fabs(out[std::size_t(i)] - coloured(std::size_t(i))));
	EXPECT_LT(error, 1e-6);
}

// An old sound the fitted filter tells only nearly (a third harmonic no filter of the input
// makes): the way over goes on from the last sample heard, its first step no larger than the
// old sound's own by 1 dB, though the filter's error there is half a step.
TEST(CRoutingBridge, TheOldSoundGoesOnFromWhereTheOutputWas)
{
	auto bridge = std::make_unique<CRoutingBridge>();
	std::vector<double> in(kBlock);
	std::vector<double> out(kBlock);
	const auto inputAt = [](std::int64_t frame) { return tone(100.0, 0.7, frame); };
	const auto oldAt = [&](std::int64_t frame) {
		const double x = inputAt(frame);
		return 0.3 * x + 0.02 * x * x * x;
	};
	double ownStep = 0.0;
	std::int64_t frame = 0;
	for (; frame < 8192 + 97; frame += kBlock)
	{
		for (int i = 0; i < kBlock; ++i)
		{
			in[std::size_t(i)] = inputAt(frame + i);
			out[std::size_t(i)] = oldAt(frame + i);
			ownStep = std::max(ownStep, std::fabs(oldAt(frame + i) - oldAt(frame + i - 1)));
		}
		bridge->remember(in.data(), out.data(), kBlock);
	}
	const double last = oldAt(frame - 1);
	ASSERT_TRUE(bridge->start(nullptr, 0, kRate, kBlock));
	for (int i = 0; i < kBlock; ++i)
		in[std::size_t(i)] = inputAt(frame + i);
	std::fill(out.begin(), out.end(), 0.0);
	bridge->blend(out.data(), in.data(), nullptr, kBlock);
	EXPECT_LE(std::fabs(out[0] - last), ownStep * std::pow(10.0, 1.0 / 20.0));
	EXPECT_LT(std::fabs(out[kBlock - 1] - oldAt(frame + kBlock - 1)), 0.5 * ownStep) << "then the filter's own sound";
}

// A new routing known to move on its own for a while (a triode stage going over to a new gain)
// is judged only after that: the old sound holds over the moving part and the steady windows
// after it, then the way over ends within the longest wait after them.
TEST(CRoutingBridge, ANewRoutingKnownToMoveIsJudgedAfterItsMove)
{
	auto bridge = std::make_unique<CRoutingBridge>();
	CInputs inputs;
	std::vector<double> out(kBlock);
	std::int64_t frame = 0;
	for (; frame < 8192; frame += kBlock)
	{
		inputs.fill(frame);
		for (int i = 0; i < kBlock; ++i)
			out[std::size_t(i)] = 0.3 * inputs.own[std::size_t(i)];
		bridge->remember(inputs.own.data(), out.data(), kBlock);
	}
	const int moving = 9600;
	ASSERT_TRUE(bridge->start(nullptr, 0, kRate, 0, moving));
	std::int64_t heldFor = -1;
	std::int64_t played = 0;
	for (; played < 48000 && bridge->isActive(); played += kBlock, frame += kBlock)
	{
		inputs.fill(frame);
		std::fill(out.begin(), out.end(), 0.0);
		bridge->blend(out.data(), inputs.own.data(), nullptr, kBlock);
		for (int i = 0; i < kBlock && heldFor < 0; ++i)
			if (std::fabs(out[std::size_t(i)] - 0.3 * inputs.own[std::size_t(i)]) > 1e-6)
				heldFor = played + i;
	}
	const auto window = std::int64_t(std::lround(CRoutingBridge::kWindowSeconds * kRate));
	EXPECT_GE(heldFor, moving + CRoutingBridge::kSteadyWindows * window);
	EXPECT_FALSE(bridge->isActive());
	EXPECT_LE(played, moving + std::lround((CRoutingBridge::kMaxWaitSeconds + CRoutingBridge::kFadeSeconds) * kRate) + kBlock);
}

// A gain that follows the waveform makes of a sine what no short filter of it tells: no way
// over starts, and neither does one with too little heard.
TEST(CRoutingBridge, StartsOnlyWhereAShortFilterTellsTheOutput)
{
	auto bridge = std::make_unique<CRoutingBridge>();
	CInputs inputs;
	std::vector<double> out(kBlock);
	inputs.fill(0);
	bridge->remember(inputs.own.data(), inputs.own.data(), kBlock);
	EXPECT_FALSE(bridge->start(nullptr, 0, kRate, 0)) << "too little heard";
	for (std::int64_t frame = kBlock; frame < 8192; frame += kBlock)
	{
		inputs.fill(frame);
		for (int i = 0; i < kBlock; ++i)
			out[std::size_t(i)] = inputs.own[std::size_t(i)] * std::fabs(inputs.own[std::size_t(i)]);
		bridge->remember(inputs.own.data(), out.data(), kBlock);
	}
	EXPECT_FALSE(bridge->start(nullptr, 0, kRate, 0));
	EXPECT_FALSE(bridge->isActive());
}

// A memory sized for short blocks widens when a longer block comes, after it has wrapped round,
// and a change comes before the fit's stretch has passed since: the way over it then plays is
// the same, sample for sample, as one from the whole memory.
TEST(CRoutingBridge, AMemoryThatWidenedTellsTheSameOldSound)
{
	struct CPair
	{
		std::unique_ptr<CRoutingBridge> own = std::make_unique<CRoutingBridge>();
		std::unique_ptr<CRoutingBridge> neighbour = std::make_unique<CRoutingBridge>();
	};
	CPair sized;
	CPair whole;
	std::int64_t frame = 0;
	const auto feed = [&](int count) {
		const auto length = static_cast<std::size_t>(count);
		std::vector<double> own(length), other(length), out(length);
		for (int i = 0; i < count; ++i)
		{
			own[std::size_t(i)] = tone(1000.0, 0.7, frame + i);
			other[std::size_t(i)] = tone(300.0, 0.25, frame + i);
			out[std::size_t(i)] = 0.3 * own[std::size_t(i)] - 0.2 * other[std::size_t(i)];
		}
		sized.own->reserve(kRate, count);
		sized.neighbour->reserve(kRate, count);
		for (CPair* pair : {&sized, &whole})
		{
			pair->own->remember(own.data(), out.data(), count);
			pair->neighbour->remember(other.data(), other.data(), count);
		}
		frame += count;
	};
	for (int block = 0; block < 50; ++block)
		feed(64);
	feed(1000);
	feed(64);
	feed(64);
	CInputs inputs;
	inputs.fill(frame);
	std::vector<std::vector<double>> outs;
	for (CPair* pair : {&sized, &whole})
	{
		ASSERT_TRUE(pair->own->start(pair->neighbour.get(), pair->neighbour->heard(), kRate, kBlock));
		outs.emplace_back(std::size_t(kBlock), 0.0);
		pair->own->blend(outs.back().data(), inputs.own.data(), inputs.neighbour.data(), kBlock);
	}
	EXPECT_EQ(outs[0], outs[1]);
	EXPECT_NE(outs[0][10], 0.0) << "the old sound plays";
}

} // namespace
} // namespace ZEM_UNITY_ID

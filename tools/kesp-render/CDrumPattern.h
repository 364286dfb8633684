#pragma once

// The demo signal: a drum-like pattern at 120 beats per minute, made from a fixed seed so that
// every run gives the same samples. Kick: a decaying 55 Hz sine whose pitch drops from above;
// snare: a band-limited noise burst over a short tone; hats: short high-passed noise. Loud and
// soft hits alternate, so a compressor has both to work on; the mix peaks at kPeakDb.
#include <cstdint>
#include <vector>

namespace zem::render {

class CDrumPattern
{
public:
	static constexpr double kSampleRate = 48000.0;
	static constexpr double kSeconds = 8.0;
	static constexpr int kChannels = 2;
	static constexpr double kPeakDb = -3.0;
	static constexpr std::uint64_t kSeed = 0x6B657370u;

	// Planar stereo samples.
	static std::vector<std::vector<double>> render(double sampleRate = kSampleRate, double seconds = kSeconds,
		std::uint64_t seed = kSeed);

private:
	struct CNoise
	{
		std::uint64_t state;
		double next();
	};

	static void addKick(std::vector<std::vector<double>>& out, std::int64_t start, double gain, double rate);
	static void addSnare(std::vector<std::vector<double>>& out, std::int64_t start, double gain, double rate, CNoise& noise);
	static void addHat(std::vector<std::vector<double>>& out, std::int64_t start, double gain, double rate, CNoise& noise,
		double decay);
	static void normalize(std::vector<std::vector<double>>& out, double peakDb);
};

} // namespace zem::render

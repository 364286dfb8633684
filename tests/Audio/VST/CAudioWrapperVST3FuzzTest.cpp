#include "support/VSTHostInputFuzzCheck.h"

#include <gtest/gtest.h>

#include <random>

namespace ZEM_UNITY_ID {
namespace {

// Random host input, seeded: a failure names its seed and replays the same way.
TEST(CAudioWrapperVST3, SurvivesRandomHostInput)
{
	for (std::uint32_t seed = 1; seed <= 300; ++seed)
	{
		std::mt19937 random(seed);
		std::vector<std::uint8_t> bytes(random() % 600);
		for (auto& b : bytes)
			b = static_cast<std::uint8_t>(random());
		const char* problem = "";
		ASSERT_TRUE(zem_test::playVSTHostInput(bytes.data(), bytes.size(), &problem)) << "seed " << seed << ": " << problem;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

#include "Audio/CAudioModule.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

namespace {

class CCountingModule : public zem::CAudioModule
{
public:
	void process() override { ++processed; }
	int processed = 0;
};

} // namespace

// The flag table keeps what was set while it grows past its inline room; unknown indices read null.
TEST(CAudioModule, ParamFlagTableGrows)
{
	CCountingModule module;
	std::uint8_t flags[20] = {};
	module.setParamFlag(2, &flags[2]);
	EXPECT_EQ(module.paramFlagCount, 3);
	EXPECT_EQ(module.paramFlag(0), nullptr);
	for (int i = 3; i < 20; ++i)
		module.setParamFlag(i, &flags[i]);
	EXPECT_EQ(module.paramFlagCount, 20);
	EXPECT_EQ(module.paramFlag(2), &flags[2]);
	EXPECT_EQ(module.paramFlag(19), &flags[19]);
	EXPECT_EQ(module.paramFlag(20), nullptr);
	EXPECT_EQ(module.paramFlag(-1), nullptr);
	module.setParamFlag(-3, &flags[0]);
	module.process();
	EXPECT_EQ(module.processed, 1);
}

} // namespace
} // namespace ZEM_UNITY_ID

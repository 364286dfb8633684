#include "tools/kesp-render/CStateValueEdit.h"

#include "support/CompressorInstance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ZEM_UNITY_ID {
namespace {

using zem::render::CStateValueEdit;
using zem_test::CCompressorInstance;
using zem_test::CCompressorRig;

std::vector<std::uint8_t> savedState(CCompressorInstance& instance)
{
	zem::CBuffer<std::uint8_t> bytes;
	EXPECT_EQ("", zem_test::takeFirstLine(instance.saveState(bytes, true, false)));
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

// The key source and key gain set in an instance's own state reach every channel group when the
// state is restored, and nothing else changes: the threshold and the programs stay.
TEST(CStateValueEdit, SetsTheValueInEveryGroupAndKeepsTheRest)
{
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.set("modKespCompressor.threshold", -33.0);
	std::vector<std::uint8_t> state = savedState(instance);
	std::string error;
	ASSERT_EQ(CStateValueEdit::CResult::kChanged, CStateValueEdit::setInEveryGroup(state, "modKespCompressor.keysrc", 1.0, error))
		<< error;
	ASSERT_EQ(CStateValueEdit::CResult::kChanged,
		CStateValueEdit::setInEveryGroup(state, "modKespCompressor.keygain", std::pow(10.0, 6.0 / 20.0), error))
		<< error;
	instance.set("modKespCompressor.threshold", -10.0);
	ASSERT_EQ("", zem_test::takeFirstLine(instance.loadState(state.data(), static_cast<std::int32_t>(state.size()), true, false)));
	for (std::int32_t group = 0; group < CStateValueEdit::kGroupCount; ++group)
	{
		EXPECT_EQ(1.0, instance.value("modKespCompressor.keysrc", group)) << group;
		EXPECT_NEAR(std::pow(10.0, 6.0 / 20.0), instance.value("modKespCompressor.keygain", group), 1e-12) << group;
	}
	EXPECT_EQ(-33.0, instance.value("modKespCompressor.threshold"));
}

// What is not this plug-in's state, or holds no such value, is left as it is; a state whose
// value does not read says so.
TEST(CStateValueEdit, LeavesOtherStatesAlone)
{
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	const std::vector<std::uint8_t> real = savedState(*rig.instance);
	std::vector<std::uint8_t> damaged = real;
	damaged.resize(damaged.size() / 2);
	const struct
	{
		const char* name;
		std::vector<std::uint8_t> state;
		const char* key;
		CStateValueEdit::CResult result;
	} rows[] = {
		{"another plug-in's", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "modKespCompressor.keysrc", CStateValueEdit::CResult::kNotFound},
		{"empty", {}, "modKespCompressor.keysrc", CStateValueEdit::CResult::kNotFound},
		{"cut short", damaged, "modKespCompressor.keysrc", CStateValueEdit::CResult::kNotFound},
		{"without the value", real, "modKespCompressor.nothing", CStateValueEdit::CResult::kNotFound},
		{"a value of text", real, "preset-name", CStateValueEdit::CResult::kFailed},
	};
	for (const auto& row : rows)
	{
		std::vector<std::uint8_t> state = row.state;
		std::string error;
		EXPECT_EQ(row.result, CStateValueEdit::setInEveryGroup(state, row.key, 1.0, error)) << row.name;
		EXPECT_EQ(row.state, state) << row.name;
		EXPECT_EQ(row.result == CStateValueEdit::CResult::kFailed, !error.empty()) << row.name << ": " << error;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

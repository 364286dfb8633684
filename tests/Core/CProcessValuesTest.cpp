/*
 * Checks the parsing of build info text into a map, and the process-wide start time and processor
 * count.
 */
#include "Core/CProcessValues.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CBuildInfoMap;
using zem::CString;

namespace {

// The map starts with a "stale" entry. No expected result contains it, so parsing has to empty the
// map first, even for null text.
std::map<std::string, std::string> parsed(const char* text)
{
	CBuildInfoMap map;
	map.findOrInsert(CString("stale"))->value = CString("old");
	zem::parseBuildInfo(map, text);
	std::map<std::string, std::string> result;
	for (auto& node : map)
		result[node.key.c_str()] = node.value.c_str();
	return result;
}

} // namespace

TEST(CProcessValues, ParseBuildInfo)
{
	using Map = std::map<std::string, std::string>;
	// Empty parts are skipped, a later key replaces an earlier one, and "c=2=3" keeps just the 2.
	// An empty key is still an entry.
	const struct
	{
		const char* text;
		Map expected;
	} cases[] = {
		{"a=1;;b;c=2=3;a=4", {{"a", "4"}, {"b", ""}, {"c", "2"}}},
		{nullptr, {}},
		{"", {}},
		{";;;", {}},
		{"=v;k=", {{"", "v"}, {"k", ""}}},
		{"_bundle-id=com.x.y;last", {{"_bundle-id", "com.x.y"}, {"last", ""}}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(parsed(c.text), c.expected) << (c.text != nullptr ? c.text : "(null)");
}

TEST(CProcessValues, SecondsSinceStartCountFromStartTime)
{
	// The start time is a global, so it is put back after the check.
	const std::uint64_t saved = zem::startTimeNs;
	zem::initStartTime();
	const double elapsed = zem::secondsSinceStart();
	EXPECT_GE(elapsed, 0.0);
	EXPECT_LT(elapsed, 60.0);
	zem::startTimeNs = saved;

	zem::initProcessorCount();
	EXPECT_GE(zem::processorCount, 1);
}

} // namespace
} // namespace ZEM_UNITY_ID

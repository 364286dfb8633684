#include "tools/zemxmlc/CCompiledXmlDumper.h"
#include "tools/zemxmlc/CXmlCompiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::tools::CCompiledXmlDumper;
using zem::tools::CXmlCompiler;

namespace {

// strings "", "a", "t"; root element with a="t" and one template child "t" holding <a/>.
std::vector<std::uint8_t> sample()
{
	std::vector<std::uint8_t> bytes;
	std::string error;
	EXPECT_TRUE(CXmlCompiler().compile("<r a='t'><template name='t'><a/></template></r>", bytes, error)) << error;
	return bytes;
}

std::string dumpError(const std::vector<std::uint8_t>& bytes)
{
	std::string text;
	std::string error;
	EXPECT_FALSE(CCompiledXmlDumper().dump(bytes, text, error));
	return error;
}

} // namespace

TEST(CCompiledXmlDumper, EveryTruncationIsRefused)
{
	const std::vector<std::uint8_t> whole = sample();
	std::string text;
	std::string error;
	ASSERT_TRUE(CCompiledXmlDumper().dump(whole, text, error)) << error;
	for (std::size_t size = 0; size < whole.size(); ++size)
	{
		const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
		EXPECT_FALSE(dumpError(part).empty()) << size;
	}
}

TEST(CCompiledXmlDumper, CorruptFieldsAreRefused)
{
	const std::vector<std::uint8_t> whole = sample();
	// Layout: count, block size, 4 offsets... (see sample); patch single fields.
	const struct
	{
		std::size_t at;
		std::uint8_t value;
		std::string message;
	} cases[] = {
		{0, 0, "bad string count"},
		{0, 200, "bad string count"},
		{4, 200, "runs past the end"},
		{8, 3, "outside the strings"},
		{8 + 4, 0xF0, "outside the strings"},
	};
	for (const auto& c : cases)
	{
		std::vector<std::uint8_t> bytes = whole;
		bytes[c.at] = c.value;
		const std::string error = dumpError(bytes);
		EXPECT_NE(error.find(c.message), std::string::npos) << c.at << ": " << error;
	}

	std::vector<std::uint8_t> trailing = whole;
	trailing.push_back(0);
	EXPECT_NE(dumpError(trailing).find("after the root node"), std::string::npos);

	// The root element's first attribute name index points beyond the pool.
	std::vector<std::uint8_t> badIndex = whole;
	const std::size_t rootNode = 8 + (whole[4] | (whole[5] << 8)) + 4;
	badIndex[rootNode + 3] = 9;
	EXPECT_NE(dumpError(badIndex).find("beyond the"), std::string::npos);

	// A data length one short leaves the nested node running past its data.
	std::vector<std::uint8_t> shortData = whole;
	const std::size_t dataLength = rootNode + 1 + 2 + 4 + 2 + 4 + 1 + 2;
	ASSERT_EQ(shortData[dataLength], 9u);
	shortData[dataLength] = 8;
	EXPECT_FALSE(dumpError(shortData).empty());
}

} // namespace
} // namespace ZEM_UNITY_ID

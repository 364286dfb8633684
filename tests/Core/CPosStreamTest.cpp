/*
 * Checks the int versions of a stream's size and position, which narrow the 64-bit values and must
 * fail when these do not fit. A small stream that reports a preset number stands behind them, so
 * huge sizes need no real data.
 */
#include "Core/CPosStream.h"

#include "support/StreamTestSupport.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem::test::contains;
using zem::test::takeChainText;

namespace {

// Reports whatever position and size it is given.
class CFixedPosStream : public CPosStream
{
public:
	CErrorChain* getPosition(std::int64_t* position) override
	{
		*position = value;
		return nullptr;
	}
	CErrorChain* setPosition(std::int64_t position) override
	{
		value = position;
		return nullptr;
	}
	CErrorChain* getSize(std::int64_t* size) override
	{
		*size = value;
		return nullptr;
	}

	// One number serves as both position and size, so a single case drives both getters.
	std::int64_t value = 0;
};

} // namespace

TEST(CPosStream, IntViewsStopAt2GB)
{
	struct Case
	{
		std::int64_t value;
		bool fits;
	};
	// The limit is the largest int, 2147483647; one more fails, and so do negative values.
	const Case cases[] = {{0, true}, {2147483647, true}, {2147483648, false}, {-1, false}, {INT64_MIN, false}};
	for (const Case& c : cases)
	{
		CFixedPosStream stream;
		stream.value = c.value;
		// The 7 is a marker: after a failure the size must still hold it, which shows that the
		// output is left alone.
		int size = 7;
		int position = 7;
		const CString sizeError = takeChainText(stream.getSizeInt(&size));
		const CString positionError = takeChainText(stream.getPositionInt(&position));
		EXPECT_EQ(sizeError.isEmpty(), c.fits) << c.value;
		EXPECT_EQ(positionError.isEmpty(), c.fits) << c.value;
		if (c.fits)
		{
			EXPECT_EQ(size, c.value);
			EXPECT_EQ(position, c.value);
			continue;
		}
		EXPECT_EQ(size, 7);
		EXPECT_TRUE(contains(sizeError, "The size of the stream is above allowed 2 GB.")) << sizeError.c_str();
		EXPECT_TRUE(contains(positionError, "Core/CPosStream( ")) << positionError.c_str();
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

/*
 * Checks how the stream adapters turn a host stream's result code and byte count into success or
 * an error chain. A scripted IBStream answers with a chosen result and caps each transfer, the
 * adapters read and write through it, and failed() reduces the returned chain to a bool while
 * releasing it. The test keeps the stream's one reference and drops it while the adapters still
 * exist, so a final count of 0 shows they added none.
 */
#include "Audio/VST/CInputStreamVST.h"
#include "Audio/VST/COutputStreamVST.h"
#include "CStrictHost.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem::vst;
using namespace zem::vst3host;

namespace {

// A host stream that answers with a fixed result and moves at most `limit` bytes per call.
class CStingyStream final : public IBStream, public CHostCounted
{
public:
	CStingyStream(tresult result, int32 limit) : m_result(result), m_limit(limit) {}
	tresult queryInterface(const char*, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	ZEM_HOST_COUNTING
	tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
	{
		// The count is reported whatever m_result is, so a full transfer can be paired with an
		// error code: 16 bytes under a limit of 1000 move completely and still answer
		// kResultFalse.
		const int32 count = numBytes < m_limit ? numBytes : m_limit;
		std::memset(buffer, 0x5A, static_cast<std::size_t>(count));
		if (numBytesRead != nullptr)
			*numBytesRead = count;
		return m_result;
	}
	tresult write(void*, int32 numBytes, int32* numBytesWritten) override
	{
		if (numBytesWritten != nullptr)
			*numBytesWritten = numBytes < m_limit ? numBytes : m_limit;
		return m_result;
	}
	tresult seek(int64, int32, int64*) override { return kResultFalse; }
	tresult tell(int64*) override { return kResultFalse; }

private:
	tresult m_result;
	int32 m_limit;
};

bool failed(CErrorChain* error)
{
	// The null test has to come before the release, which ends the chain's life; null means
	// success.
	const bool isError = error != nullptr;
	CErrorChain::release(error);
	return isError;
}

} // namespace

// A host that delivers or takes fewer bytes than asked, or answers an error, fails the call:
// a state is never half read or reported saved when cut.
TEST(CInputStreamVST, ShortOrRefusedTransfersFail)
{
	// With 16 bytes asked, only a limit of 1000 moves them all, and even then the result has to be
	// kResultOk.
	const struct
	{
		tresult result;
		int32 limit;
		bool fails;
	} rows[] = {{kResultOk, 1000, false}, {kResultOk, 7, true}, {kResultOk, 0, true}, {kResultFalse, 1000, true},
		{kInternalError, 1000, true}};
	for (const auto& row : rows)
	{
		auto* stream = new CStingyStream(row.result, row.limit);
		std::uint8_t bytes[16] = {};
		CInputStreamVST input(stream);
		EXPECT_EQ(failed(input.read(bytes, 16)), row.fails) << row.result << " " << row.limit;
		COutputStreamVST output(stream);
		EXPECT_EQ(failed(output.write(bytes, 16)), row.fails) << row.result << " " << row.limit;
		EXPECT_EQ(stream->release(), 0u);
	}
	CInputStreamVST none(nullptr);
	std::uint8_t byte = 0;
	EXPECT_TRUE(failed(none.read(&byte, 1)));
	// Asking for zero bytes succeeds even without a stream, while one byte fails.
	EXPECT_FALSE(failed(none.read(&byte, 0)));
}

TEST(CInputStreamVST, ReadAvailableTakesWhatTheHostHas)
{
	auto* stream = new CStingyStream(kResultOk, 5);
	CInputStreamVST input(stream);
	std::uint8_t bytes[16] = {};
	// The count goes in as the buffer's capacity and comes out as the bytes delivered, here 16 and
	// then 5, so bytes[4] is the last one filled.
	std::int32_t count = 16;
	ASSERT_FALSE(failed(input.readAvailable(bytes, &count)));
	EXPECT_EQ(count, 5);
	EXPECT_EQ(bytes[4], 0x5A);
	EXPECT_EQ(bytes[5], 0);
	EXPECT_EQ(stream->release(), 0u);
	auto* refusing = new CStingyStream(kResultFalse, 5);
	CInputStreamVST refused(refusing);
	// The first call left 5 here, so the capacity is set again.
	count = 16;
	EXPECT_TRUE(failed(refused.readAvailable(bytes, &count)));
	EXPECT_EQ(refusing->release(), 0u);
}

} // namespace
} // namespace ZEM_UNITY_ID

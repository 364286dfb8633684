/*
 * Builds skipping, strings and byte records on top of the virtual read(). Strings and buffers are
 * stored as a 4-byte count followed by that many bytes; fixed strings take their length from the
 * caller. Counts that would claim much memory are first compared with the bytes left, as far as
 * bytesLeft() can tell. Where it cannot, a large buffer goes to readBufferInSteps(), which claims
 * memory as data arrives.
 */
#include "Core/CInputStream.h"

#include "Core/CErrorChain.h"
#include "Core/CPosStream.h"
#include "Core/CString.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("Core/CInputStream");

namespace {

constexpr std::int32_t kSkipChunkBytes = 32768;
constexpr std::int32_t kInlineScratchBytes = 64;

// Up to 64 bytes inside the object, larger blocks from the pool.
class CScratch
{
public:
	// A block of 64 bytes stays inline and one of 65 comes from the pool. The contents start
	// uninitialised, so callers fill it before reading it.
	explicit CScratch(std::int32_t bytes)
		: m_data(bytes <= kInlineScratchBytes ? m_inline : static_cast<std::uint8_t*>(CZemMemAllocator::allocate(static_cast<std::size_t>(bytes))))
	{
	}
	~CScratch()
	{
		if (m_data != m_inline)
			CZemMemAllocator::free(m_data);
	}
	CScratch(const CScratch&) = delete;
	CScratch& operator=(const CScratch&) = delete;

	std::uint8_t* data() { return m_data; }

private:
	std::uint8_t* m_data;
	std::uint8_t m_inline[kInlineScratchBytes];
};

} // namespace

CErrorChain* CInputStream::skip(std::int32_t count)
{
	if (count <= 0)
		return nullptr;
	// Sized by the first chunk, which is the largest: skipping 70000 bytes reads 32768, 32768 and
	// 4464 into the same block.
	CScratch scratch(std::min(count, kSkipChunkBytes));
	while (count > 0)
	{
		const std::int32_t chunk = std::min(count, kSkipChunkBytes);
		if (CErrorChain* error = read(scratch.data(), chunk))
			return ZEM_PASS_UP(error);
		count -= chunk;
	}
	return nullptr;
}

CErrorChain* CInputStream::readAvailable(void* target, std::int32_t* count)
{
	// This default wants exactly *count bytes and leaves *count as it is; a stream that can
	// deliver fewer has to override it.
	if (CErrorChain* error = read(target, *count))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CInputStream::readString(CString& target)
{
	target.assign(emptyString);
	std::int32_t count = 0;
	if (CErrorChain* error = readCount(&count))
		return ZEM_PASS_UP(error);
	if (count > kMaxStringBytes)
		return ZEM_ERROR(nullptr, "@zemstr_CInputStream_readString_StringDataTooLong String length %1 too long in readString().",
			CString::fromInt(count));
	if (count < 0)
		return ZEM_ERROR(nullptr, "@zemstr_CInputStream_readString_NegativeLength String length %1 is negative in readString().",
			CString::fromInt(count));
	if (count == 0)
		return nullptr;
	if (CErrorChain* error = checkBytesLeft(count, "readString"))
		return ZEM_PASS_UP(error);
	// One more byte for the terminator the UTF-8 decoder stops at.
	CScratch scratch(count + 1);
	if (CErrorChain* error = read(scratch.data(), count))
		return ZEM_PASS_UP(error);
	// All count bytes have been consumed by now, so a zero among them shortens the string while
	// the stream still stands at the next item.
	scratch.data()[count] = 0;
	target.assignUTF8(reinterpret_cast<const char*>(scratch.data()));
	return nullptr;
}

CErrorChain* CInputStream::readFixedString(std::int32_t count, CString& target)
{
	target.assign(emptyString);
	if (count <= 0)
		return nullptr;
	if (CErrorChain* error = checkBytesLeft(count, "readFixedString"))
		return ZEM_PASS_UP(error);
	auto* chars = static_cast<std::uint8_t*>(target.setLength(count, false));
	if (CErrorChain* error = read(chars, count))
		return ZEM_PASS_UP(error);
	// The text ends at the first zero: 8 bytes holding abc and then a zero give length 3, while 8
	// bytes without a zero keep length 8.
	const void* zero = std::memchr(chars, 0, static_cast<std::size_t>(count));
	if (zero != nullptr)
		target.setLength(static_cast<int>(static_cast<const std::uint8_t*>(zero) - chars), true);
	return nullptr;
}

CErrorChain* CInputStream::readBuffer(CBuffer<std::uint8_t>& target)
{
	std::int32_t count = 0;
	if (CErrorChain* error = readCount(&count))
		return ZEM_PASS_UP(error);
	if (count < 0)
		return ZEM_ERROR(nullptr, "@zemstr_CInputStream_readBuffer_NegativeLength Buffer length %1 is negative in readBuffer().",
			CString::fromInt(count));
	// Smaller counts claim little memory, so the position queries are spared and a short stream
	// fails in read().
	if (count > kRecordStepBytes)
	{
		std::int64_t left = 0;
		if (!bytesLeft(&left))
			return readBufferInSteps(target, count);
		if (count > left)
			return ZEM_ERROR(nullptr,
				"@zemstr_CInputStream_readBuffer_BeyondEnd Buffer length %1 exceeds the %2 bytes left in the stream.",
				CString::fromInt(count), CString::fromInt64(left));
	}
	target.reset(count);
	CErrorChain* error = read(target.data(), count);
	if (error != nullptr)
		target.reset(0); // no half-filled record
	return error;
}

CErrorChain* CInputStream::skipBuffer(std::int32_t* count)
{
	std::int32_t bytes = 0;
	if (CErrorChain* error = readCount(&bytes))
		return ZEM_PASS_UP(error);
	if (bytes < 0)
		return ZEM_ERROR(nullptr, "@zemstr_CInputStream_skipBuffer_NegativeLength Buffer length %1 is negative in skipBuffer().",
			CString::fromInt(bytes));
	if (CErrorChain* error = skip(bytes))
		return ZEM_PASS_UP(error);
	if (count != nullptr)
		*count = bytes;
	return nullptr;
}

CErrorChain* CInputStream::readBufferOrInPlace(CBuffer<std::uint8_t>& target, const std::uint8_t** inPlace,
	std::int32_t* count)
{
	// Taken before skipBuffer moves the stream, so it points at the count and the bytes start 4
	// further on. They stay in the stream's memory, target is untouched, and an overlong count is
	// left for skip() to refuse.
	const std::uint8_t* direct = getDirectData();
	*inPlace = nullptr;
	if (direct != nullptr)
	{
		if (CErrorChain* error = skipBuffer(count))
			return ZEM_PASS_UP(error);
		*inPlace = direct + 4;
		return nullptr;
	}
	if (CErrorChain* error = readBuffer(target))
		return ZEM_PASS_UP(error);
	*count = target.size();
	return nullptr;
}

// False means unknown, not empty; standard input fed by a pipe is such a case. A position past the
// end leaves nothing: size 100 at position 120 gives 0, not -20.
bool CInputStream::bytesLeft(std::int64_t* left)
{
	auto* positioned = dynamic_cast<CPosStream*>(this);
	if (positioned == nullptr)
		return false;
	std::int64_t position = 0;
	std::int64_t size = 0;
	CErrorChain* error = positioned->getPosition(&position);
	if (error == nullptr)
		error = positioned->getSize(&size);
	if (error != nullptr)
	{
		// A stream that cannot tell is read as one that does not know.
		CErrorChain::release(error);
		return false;
	}
	*left = std::max<std::int64_t>(size - position, 0);
	return true;
}

CErrorChain* CInputStream::readCount(std::int32_t* count)
{
	std::uint8_t bytes[4];
	if (CErrorChain* error = read(bytes, 4))
		return ZEM_PASS_UP(error);
	// Least significant byte first: hex 10 27 00 00 is 10000, and four FF bytes become -1, which
	// the callers treat as a negative length. The cast keeps the top byte's shift out of the sign
	// bit of int.
	const std::uint32_t value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
	*count = static_cast<std::int32_t>(value);
	return nullptr;
}

CErrorChain* CInputStream::checkBytesLeft(std::int32_t count, const char* operation)
{
	std::int64_t left = 0;
	// Passing here does not prove that the bytes exist: counts up to 64 and streams of unknown
	// size are left for read() to refuse.
	if (count <= kInlineScratchBytes || !bytesLeft(&left) || count <= left)
		return nullptr;
	return ZEM_ERROR(nullptr, "@zemstr_CInputStream_checkBytesLeft_BeyondEnd Length %1 exceeds the %2 bytes left in the stream in %3().",
		CString::fromInt(count), CString::fromInt64(left), CString(operation));
}

// For streams that cannot tell their size: the buffer grows only as the bytes arrive, so a
// corrupt count from a short stream fails at its end without claiming the whole count first.
CErrorChain* CInputStream::readBufferInSteps(CBuffer<std::uint8_t>& target, std::int32_t count)
{
	target.reset(0);
	std::int32_t done = 0;
	while (done < count)
	{
		// After the first step, each one at most doubles what has arrived: for 5 times
		// kRecordStepBytes the steps are 1, 1, 2 and 1 times it.
		const std::int32_t step = std::min(count - done, std::max(done, kRecordStepBytes));
		target.resize(done + step);
		if (CErrorChain* error = read(target.data() + done, step))
		{
			target.reset(0);
			return ZEM_PASS_UP(error);
		}
		done += step;
	}
	return nullptr;
}

} // namespace zem

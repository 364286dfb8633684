/*
 * Inflates a zlib stream piece by piece from another stream. open fetches the first input and sets
 * zlib up; read and readEnd give zlib some output room and repeat inflateStep, which calls refill
 * whenever the input buffer is used up. The source pointer doubles as the open flag: read and
 * readEnd fail without it, and close uses it to know whether there is zlib state to end.
 */
#include "Core/CInputZipStream.h"

#include "Core/CErrorChain.h"
#include "Core/CString.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/CInputZipStream");

// A size of 0 or less takes the default: with an empty buffer, each refill would look like the end
// of the source.
CInputZipStream::CInputZipStream(std::int32_t bufferBytes)
{
	inputBuffer.reset(bufferBytes > 0 ? bufferBytes : kDefaultBufferBytes);
}

CInputZipStream::~CInputZipStream()
{
	CErrorChain::logAndRelease(close());
}

// A stream that is still open is closed first, so one object can serve several sources in turn.
CErrorChain* CInputZipStream::open(CInputStream* newSource)
{
	if (CErrorChain* error = close())
		return ZEM_PASS_UP(error);
	source = newSource;
	ended = false;
	// inflateInit reads the allocator and input fields, so they are set before it.
	setAllocator();
	zlib.next_in = nullptr;
	zlib.avail_in = 0;
	std::int32_t received = 0;
	if (CErrorChain* error = refill(&received))
	{
		// zlib is not initialised yet; with source left set, close would call inflateEnd on it.
		source = nullptr;
		return ZEM_PASS_UP(error);
	}
	const int result = inflateInit(&zlib);
	if (result != Z_OK)
	{
		// Never initialised: nothing for close to end.
		source = nullptr;
		return ZEM_ERROR(nullptr, "@zemstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
			CString::fromInt(result), zlibMessage());
	}
	return nullptr;
}

// Overwrites the buffer from its start, so it may be called only when zlib has consumed all
// earlier input.
CErrorChain* CInputZipStream::refill(std::int32_t* received)
{
	*received = inputBuffer.size();
	if (CErrorChain* error = source->readAvailable(inputBuffer.data(), received))
		return ZEM_PASS_UP(error);
	// A count outside the buffer is taken as the end of the source, so avail_in never covers bytes
	// beyond the buffer.
	if (*received < 0 || *received > inputBuffer.size())
		*received = 0;
	zlib.next_in = inputBuffer.data();
	zlib.avail_in = static_cast<uInt>(*received);
	return nullptr;
}

// With the source used up, zlib may still hold output that it decoded from earlier input: it
// gets one more call, and only a call without progress is the premature end.
CErrorChain* CInputZipStream::inflateStep()
{
	if (ended)
		return ZEM_ERROR(nullptr, "@zemstr_CInputZipStream_read_EOF Premature end of file.");
	bool sourceDone = false;
	if (zlib.avail_in == 0)
	{
		std::int32_t received = 0;
		if (CErrorChain* error = refill(&received))
			return ZEM_PASS_UP(error);
		sourceDone = received == 0;
	}
	const uInt roomBefore = zlib.avail_out;
	const int result = inflate(&zlib, Z_SYNC_FLUSH);
	if (result == Z_STREAM_END)
	{
		// The room may still be unfilled here. read then calls again and gets the premature end
		// above, while readEnd takes it as success.
		ended = true;
		return nullptr;
	}
	// Tested before the general check, so that Z_BUF_ERROR from a used-up source is reported as a
	// premature end and not as a zlib error.
	if (sourceDone && (result == Z_BUF_ERROR || zlib.avail_out == roomBefore))
		return ZEM_ERROR(nullptr, "@zemstr_CInputZipStream_read_EOF Premature end of file.");
	if (result != Z_OK)
		return ZEM_ERROR(nullptr, "@zemstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).", CString::fromInt(result),
			zlibMessage());
	return nullptr;
}

// Once the zlib stream has ended, inflate keeps answering Z_STREAM_END without output: more
// wanted bytes than it held fail as a premature end instead of spinning.
CErrorChain* CInputZipStream::read(void* target, std::int32_t count)
{
	if (source == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CInputZipStream_read_NoStream Input stream not specified.");
	if (count <= 0)
		return nullptr;
	zlib.next_out = static_cast<Bytef*>(target);
	zlib.avail_out = static_cast<uInt>(count);
	while (zlib.avail_out > 0)
	{
		if (CErrorChain* error = inflateStep())
		{
			// Drops the pointer into the caller's memory, which may be gone by the next call.
			zlib.next_out = nullptr;
			zlib.avail_out = 0;
			return ZEM_PASS_UP(error);
		}
	}
	zlib.next_out = nullptr;
	return nullptr;
}

CErrorChain* CInputZipStream::readEnd()
{
	if (source == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CInputZipStream_read_NoStream Input stream not specified.");
	std::uint8_t extra = 0;
	// read stops once its room is full, possibly before zlib has consumed the check value at the
	// end. One spare byte of room lets zlib go on; if that byte gets filled, the data is longer
	// than expected.
	while (!ended)
	{
		zlib.next_out = &extra;
		zlib.avail_out = 1;
		CErrorChain* error = inflateStep();
		const bool produced = zlib.avail_out == 0;
		zlib.next_out = nullptr;
		zlib.avail_out = 0;
		if (error != nullptr)
			return ZEM_PASS_UP(error);
		if (produced)
			return ZEM_ERROR(nullptr, "@zemstr_CInputZipStream_readEnd_TooLong The compressed data holds more bytes than expected.");
	}
	return nullptr;
}

CErrorChain* CInputZipStream::close()
{
	if (source == nullptr)
		return nullptr;
	// Cleared before inflateEnd, so a failed close is not repeated by the destructor.
	source = nullptr;
	const int result = inflateEnd(&zlib);
	if (result != Z_OK)
		return ZEM_ERROR(nullptr, "@zemstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).",
			CString::fromInt(result), zlibMessage());
	return nullptr;
}

} // namespace zem

/*
 * Compresses written bytes with zlib into an output buffer and passes that buffer to the target
 * each time it is full. open starts a zlib stream, write feeds it, and close drains what zlib
 * still holds and frees its state. A non-null target marks the stream as open, and close and write
 * both test it first.
 */
#include "Core/COutputZipStream.h"

#include "Core/CErrorChain.h"
#include "Core/CString.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/COutputZipStream");

COutputZipStream::COutputZipStream(std::int32_t bufferBytes)
{
	outputBuffer.reset(bufferBytes > 0 ? bufferBytes : kDefaultBufferBytes);
}

COutputZipStream::~COutputZipStream()
{
	CErrorChain::logAndRelease(close());
}

CErrorChain* COutputZipStream::open(COutputStream* newTarget, int level)
{
	// Ends a stream that is still open into its old target; if that fails, the new one is not
	// started.
	if (CErrorChain* error = close())
		return ZEM_PASS_UP(error);
	setAllocator();
	zlib.next_in = nullptr;
	zlib.avail_in = 0;
	const int result = deflateInit(&zlib, level);
	if (result != Z_OK)
		return ZEM_ERROR(nullptr, "@zemstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
			CString::fromInt(result), zlibMessage());
	// Set only after deflateInit succeeded, so a close after a failed open does not touch zlib's
	// state.
	target = newTarget;
	startBuffer();
	return nullptr;
}

void COutputZipStream::startBuffer()
{
	zlib.next_out = outputBuffer.data();
	zlib.avail_out = static_cast<uInt>(outputBuffer.size());
}

CErrorChain* COutputZipStream::writeBuffer(COutputStream* to, std::int32_t count)
{
	if (count > 0)
		if (CErrorChain* error = to->write(outputBuffer.data(), count))
			return ZEM_PASS_UP(error);
	// Reached only after a successful write, because zlib may overwrite the buffer from here on.
	startBuffer();
	return nullptr;
}

CErrorChain* COutputZipStream::write(const void* source, std::int32_t count)
{
	if (target == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_COutputZipStream_write_NoStream Output stream not specified.");
	if (count <= 0)
		return nullptr;
	zlib.next_in = static_cast<Bytef*>(const_cast<void*>(source));
	zlib.avail_in = static_cast<uInt>(count);
	// One input can fill the output buffer several times. Input that is used up may still sit
	// inside zlib and come out with a later write or close.
	while (zlib.avail_in > 0)
	{
		const int result = deflate(&zlib, Z_NO_FLUSH);
		if (result != Z_OK)
			return ZEM_ERROR(nullptr, "@zemstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).",
				CString::fromInt(result), zlibMessage());
		if (zlib.avail_out == 0)
			if (CErrorChain* error = writeBuffer(target, outputBuffer.size()))
				return ZEM_PASS_UP(error);
	}
	zlib.next_in = nullptr;
	return nullptr;
}

CErrorChain* COutputZipStream::close()
{
	if (target == nullptr)
		return nullptr;
	COutputStream* to = target;
	// Cleared first, so a second close, such as the destructor's, returns at once even if this one
	// fails.
	target = nullptr;
	CErrorChain* error = nullptr;
	for (;;)
	{
		const int result = deflate(&zlib, Z_FINISH);
		if (result == Z_STREAM_END)
		{
			// The part of the buffer in use is its size less the free space: of 1000 bytes with
			// 300 free, 700 are written.
			error = ZEM_PASS_UP(writeBuffer(to, outputBuffer.size() - static_cast<std::int32_t>(zlib.avail_out)));
			break;
		}
		if (result != Z_OK)
		{
			error = ZEM_ERROR(nullptr, "@zemstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).",
				CString::fromInt(result), zlibMessage());
			break;
		}
		if (zlib.avail_out == 0)
			if ((error = ZEM_PASS_UP(writeBuffer(to, outputBuffer.size()))) != nullptr)
				break;
	}
	// zlib's memory is released whatever happened above.
	const int result = deflateEnd(&zlib);
	// An earlier error is kept, since it tells more than the failure of the clean-up that follows
	// it.
	if (error == nullptr && result != Z_OK)
		error = ZEM_ERROR(nullptr, "@zemstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).",
			CString::fromInt(result), zlibMessage());
	return error;
}

} // namespace zem

#pragma once

#include "Core/CZemMemAllocator.h"

#include <cstdint>

#include <zlib.h>

namespace zem {

class CErrorChain;
class CString;

// zlib state shared by the inflating and the deflating stream; zlib's own memory comes from
// the pooled allocator.
class CZipStream : public CZemMemAllocator
{
public:
	static constexpr std::int32_t kDefaultBufferBytes = 32768;

	CZipStream();
	CZipStream(const CZipStream&) = delete;
	CZipStream& operator=(const CZipStream&) = delete;

protected:
	// Hands zlib the pooled allocator; called before every init.
	void setAllocator();
	// zlib's text for the last result, empty when it gave none.
	CString zlibMessage() const;

	z_stream zlib;

private:
	static voidpf allocateForZlib(voidpf opaque, uInt items, uInt size);
	static void freeForZlib(voidpf opaque, voidpf block);
};

} // namespace zem

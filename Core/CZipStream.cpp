/*
 * Prepares the zlib state and routes zlib's memory requests to the pool. The constructor leaves
 * the callbacks null, which makes zlib use its default allocator unless setAllocator runs before
 * the init.
 */
#include "Core/CZipStream.h"

#include "Core/CString.h"

#include <cstring>

namespace zem {

CZipStream::CZipStream()
{
	std::memset(&zlib, 0, sizeof zlib);
}

void CZipStream::setAllocator()
{
	zlib.zalloc = &CZipStream::allocateForZlib;
	zlib.zfree = &CZipStream::freeForZlib;
	zlib.opaque = nullptr;
}

CString CZipStream::zlibMessage() const
{
	return zlib.msg != nullptr ? CString(zlib.msg) : CString();
}

voidpf CZipStream::allocateForZlib(voidpf, uInt items, uInt size)
{
	// Both factors are 32-bit, so the product cannot wrap in 64 bits.
	return CZemMemAllocator::allocate(static_cast<std::size_t>(items) * size);
}

void CZipStream::freeForZlib(voidpf, voidpf block)
{
	// The pool reads the byte in front of a block, so null must stop here.
	if (block != nullptr)
		CZemMemAllocator::free(block);
}

} // namespace zem

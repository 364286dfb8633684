#include "Core/CZemMemAllocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zem {

void* CZemMemAllocator::allocate(std::size_t size)
{
	return allocateLarge(size);
}

void* CZemMemAllocator::allocateLarge(std::size_t size)
{
	auto* heap = static_cast<std::uint8_t*>(std::malloc(size + 25));
	if (heap == nullptr)
	{
		std::fputs("zem: out of memory\n", stderr);
		std::abort();
	}
	for (int k = 0; k < 16; ++k)
		heap[k] = static_cast<std::uint8_t>(k);
	auto* block = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(heap) + 25) & ~std::uintptr_t(15));
	std::uint64_t stored = size;
	std::memcpy(block - 9, &stored, sizeof stored);
	block[-1] = 255;
	return block;
}

void CZemMemAllocator::free(void* block)
{
	auto* bytes = static_cast<std::uint8_t*>(block);
	std::free(bytes - 10 - bytes[-10]);
}

std::size_t CZemMemAllocator::capacity(const void* block)
{
	std::uint64_t stored;
	std::memcpy(&stored, static_cast<const std::uint8_t*>(block) - 9, sizeof stored);
	return static_cast<std::size_t>(stored);
}

void* CZemMemAllocator::reallocate(void* block, std::size_t size)
{
	if (block == nullptr)
		return allocate(size);
	std::size_t oldCapacity = capacity(block);
	if (oldCapacity == size)
		return block;
	void* moved = allocate(size);
	std::memcpy(moved, block, oldCapacity < size ? oldCapacity : size);
	free(block);
	return moved;
}

} // namespace zem

#pragma once

#include "Core/CZemMemAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace zem {

// Capacity growth shared by every growable container: c -> c + c*10/16 + 1, repeated until
// the capacity holds `needed` items. Computed in 64 bits so large capacities cannot wrap.
inline int grownCapacity(int capacity, int needed)
{
	std::int64_t grown = capacity < 0 ? 0 : capacity;
	while (grown < needed)
		grown += grown * 10 / 16 + 1;
	return grown > INT32_MAX ? INT32_MAX : static_cast<int>(grown);
}

// Resizable block of plain items with 64 bytes of inline storage, so small collections never
// touch the allocator. Items are raw memory: never constructed or destroyed here.
template <typename T>
class CBuffer
{
	static_assert(std::is_trivially_copyable_v<T>, "CBuffer holds plain items only");
	static_assert(alignof(T) <= 16, "inline storage is 16-byte aligned");

public:
	static constexpr int kInlineBytes = 64;
	static constexpr int kInlineCapacity = static_cast<int>(kInlineBytes / sizeof(T));

	CBuffer() = default;

	~CBuffer() { freeHeapBlock(); }

	CBuffer(const CBuffer& other) { copyFrom(other); }

	CBuffer(CBuffer&& other) noexcept { takeFrom(other); }

	CBuffer& operator=(const CBuffer& other)
	{
		if (this != &other)
			copyFrom(other);
		return *this;
	}

	CBuffer& operator=(CBuffer&& other) noexcept
	{
		if (this != &other)
		{
			freeHeapBlock();
			m_data = nullptr;
			m_size = 0;
			takeFrom(other);
		}
		return *this;
	}

	int size() const { return m_size; }
	T* data() { return m_data; }
	const T* data() const { return m_data; }
	T& operator[](int index) { return m_data[index]; }
	const T& operator[](int index) const { return m_data[index]; }

	bool isInline() const { return m_data == inlineItems(); }
	bool isHeap() const { return m_data != nullptr && !isInline(); }

	// Room for exactly n items, keeping the first min(old, n). Once on the heap a buffer
	// stays there: shrinking never frees the block.
	void resize(int n)
	{
		if (n < 0)
			n = 0;
		if (isHeap())
		{
			if (n > 0)
				m_data = static_cast<T*>(CZemMemAllocator::reallocate(m_data, bytesFor(n)));
		}
		else if (n <= kInlineCapacity)
		{
			m_data = inlineItems();
		}
		else
		{
			T* block = static_cast<T*>(CZemMemAllocator::allocate(bytesFor(n)));
			if (m_data != nullptr && m_size > 0)
				std::memcpy(static_cast<void*>(block), m_data, bytesFor(m_size));
			m_data = block;
		}
		m_size = n;
	}

	void reserve(int n) { resize(n); }

	// Fresh storage for n items, contents dropped; the only way back to the inline storage.
	void reset(int n)
	{
		freeHeapBlock();
		m_data = nullptr;
		m_size = 0;
		resize(n);
	}

private:
	static std::size_t bytesFor(int n) { return static_cast<std::size_t>(n) * sizeof(T); }

	T* inlineItems() { return reinterpret_cast<T*>(m_inline); }
	const T* inlineItems() const { return reinterpret_cast<const T*>(m_inline); }

	void freeHeapBlock()
	{
		if (isHeap())
			CZemMemAllocator::free(m_data);
	}

	void copyFrom(const CBuffer& other)
	{
		resize(other.m_size);
		if (other.m_size > 0)
			std::memcpy(static_cast<void*>(m_data), other.m_data, bytesFor(other.m_size));
	}

	// Expects an empty buffer that owns no heap block.
	void takeFrom(CBuffer& other)
	{
		if (other.isHeap())
		{
			m_data = other.m_data;
			m_size = other.m_size;
			other.m_data = nullptr;
			other.m_size = 0;
		}
		else
		{
			copyFrom(other);
		}
	}

	std::int32_t m_size = 0;
	T* m_data = nullptr;
	alignas(16) unsigned char m_inline[kInlineBytes];
};

} // namespace zem

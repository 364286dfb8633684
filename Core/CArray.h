#pragma once

#include "Core/CBuffer.h"

#include <cstring>

namespace zem {

// Growable array of plain items; the buffer's size is the capacity, count the items in use.
template <typename T>
class CArray
{
public:
	CArray() = default;

	// The copy's capacity is exactly the source's count.
	CArray(const CArray& other)
	{
		m_buffer.resize(other.m_count);
		copyItemsFrom(other);
	}

	CArray(CArray&& other) noexcept : m_buffer(std::move(other.m_buffer)), m_count(other.m_count)
	{
		other.m_count = 0;
	}

	CArray& operator=(const CArray& other)
	{
		if (this != &other)
		{
			m_count = 0;
			ensureCapacity(other.m_count);
			copyItemsFrom(other);
		}
		return *this;
	}

	CArray& operator=(CArray&& other) noexcept
	{
		if (this != &other)
		{
			m_buffer = std::move(other.m_buffer);
			m_count = other.m_count;
			other.m_count = 0;
		}
		return *this;
	}

	int count() const { return m_count; }
	int capacity() const { return m_buffer.size(); }
	bool isEmpty() const { return m_count == 0; }

	T* items() { return m_buffer.data(); }
	const T* items() const { return m_buffer.data(); }
	T& operator[](int index) { return m_buffer[index]; }
	const T& operator[](int index) const { return m_buffer[index]; }
	T& last() { return m_buffer[m_count - 1]; }

	T* begin() { return items(); }
	T* end() { return items() + m_count; }
	const T* begin() const { return items(); }
	const T* end() const { return items() + m_count; }

	// Appends one uninitialised item and returns it.
	T* add()
	{
		if (m_count == capacity())
			m_buffer.resize(grownCapacity(capacity(), m_count + 1));
		return &m_buffer[m_count++];
	}

	T* add(const T& item)
	{
		T copy = item; // the item may live in this array's storage, which add() can move
		T* slot = add();
		*slot = copy;
		return slot;
	}

	// Count becomes n; new items are uninitialised.
	void setCount(int n)
	{
		if (n < 0)
			n = 0;
		ensureCapacity(n);
		m_count = n;
	}

	// Moves the items from index on up by one; index may equal the count (append).
	T* insertAt(int index, const T& item)
	{
		T copy = item; // the item may live in this array's storage, which add() can move
		add();
		std::memmove(static_cast<void*>(items() + index + 1), items() + index, sizeof(T) * (m_count - 1 - index));
		items()[index] = copy;
		return items() + index;
	}

	void removeAt(int index)
	{
		std::memmove(static_cast<void*>(items() + index), items() + index + 1, sizeof(T) * (m_count - index - 1));
		--m_count;
	}

	// Keeps the capacity and storage.
	void clear() { m_count = 0; }

	// Grows by the growth rule until n items fit.
	void ensureCapacity(int n)
	{
		if (n > capacity())
			m_buffer.resize(grownCapacity(capacity(), n));
	}

private:
	void copyItemsFrom(const CArray& other)
	{
		if (other.m_count > 0)
			std::memcpy(static_cast<void*>(items()), other.items(), sizeof(T) * other.m_count);
		m_count = other.m_count;
	}

	CBuffer<T> m_buffer;
	std::int32_t m_count = 0;
};

} // namespace zem

#pragma once

#include "Core/CArray.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

// Array of owned pooled objects. A slot may be null (a failed allocation leaves one);
// every deleting operation skips null slots.
template <typename T>
class CPtrList
{
public:
	CPtrList() = default;

	~CPtrList() { clear(); }

	// Deep copy; the capacity is exactly the source's count.
	CPtrList(const CPtrList& other) : m_items(other.m_items)
	{
		for (T*& item : m_items)
			item = copyOf(item);
	}

	CPtrList(CPtrList&& other) noexcept : m_items(std::move(other.m_items)) {}

	CPtrList& operator=(const CPtrList& other)
	{
		if (this == &other)
			return *this;
		clear();
		m_items.ensureCapacity(other.count());
		for (T* item : other.m_items)
			m_items.add(copyOf(item));
		return *this;
	}

	CPtrList& operator=(CPtrList&& other) noexcept
	{
		if (this != &other)
		{
			clear();
			m_items = std::move(other.m_items);
		}
		return *this;
	}

	int count() const { return m_items.count(); }
	int capacity() const { return m_items.capacity(); }
	bool isEmpty() const { return m_items.isEmpty(); }

	T* operator[](int index) const { return m_items[index]; }
	T* at(int index) const { return m_items[index]; }
	T* const* begin() const { return m_items.begin(); }
	T* const* end() const { return m_items.end(); }

	// Appends a pooled copy of `value` and returns it.
	T* add(const T& value)
	{
		T** slot = m_items.add();
		*slot = zemNew<T>(value);
		return *slot;
	}

	// Appends a default-constructed object and returns it.
	T* addNew()
	{
		T** slot = m_items.add();
		*slot = zemNew<T>();
		return *slot;
	}

	// Takes ownership of an object made with zemNew (or null).
	T* addOwned(T* object)
	{
		*m_items.add() = object;
		return object;
	}

	// Grows with default objects or deletes from the end; count becomes n.
	void resize(int n)
	{
		if (n < 0)
			n = 0;
		if (n > count())
		{
			m_items.ensureCapacity(n);
			while (count() < n)
				*m_items.add() = zemNew<T>();
		}
		else
		{
			while (count() > n)
				deleteLast();
		}
	}

	// Takes ownership of an object made with zemNew (or null), placed before index.
	T* insertOwned(int index, T* object)
	{
		m_items.insertAt(index, object);
		return object;
	}

	void removeAt(int index) { zemDelete(takeAt(index)); }

	// Removes the slot and hands its object to the caller.
	T* takeAt(int index)
	{
		T* object = m_items[index];
		m_items.removeAt(index);
		return object;
	}

	// Deletes last to first; the capacity and storage are kept. Each slot leaves the list
	// before its object is deleted, so a destructor never sees a dangling item.
	void clear()
	{
		while (count() > 0)
			deleteLast();
	}

protected:
	static T* copyOf(const T* item) { return item != nullptr ? zemNew<T>(*item) : nullptr; }

	void deleteLast()
	{
		T* object = m_items.last();
		m_items.setCount(count() - 1);
		zemDelete(object);
	}

	CArray<T*> m_items;
};

} // namespace zem

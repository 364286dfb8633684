/*
 * Recycles binding records through a free list chained by their own next field; take adds a page
 * when the list is empty, and pages are freed only with the pool.
 */
#include "Audio/CAudioParamBindingPool.h"

#include "Core/CZemMemAllocator.h"

#include <new>

namespace zem {

CAudioParamBindingPool::~CAudioParamBindingPool()
{
	for (CAudioParamBinding* page : m_pages)
		CZemMemAllocator::free(page);
}

void CAudioParamBindingPool::addPage()
{
	auto* page = static_cast<CAudioParamBinding*>(CZemMemAllocator::allocate(sizeof(CAudioParamBinding) * kPageRecords));
	m_pages.add(page);
	for (int i = kPageRecords - 1; i >= 0; --i)
		give(new (page + i) CAudioParamBinding());
}

CAudioParamBinding* CAudioParamBindingPool::take()
{
	if (m_free == nullptr)
		addPage();
	CAudioParamBinding* binding = m_free;
	// Must be read before the reset below clears next.
	m_free = binding->next;
	*binding = CAudioParamBinding();
	return binding;
}

void CAudioParamBindingPool::give(CAudioParamBinding* binding)
{
	binding->next = m_free;
	m_free = binding;
}

} // namespace zem

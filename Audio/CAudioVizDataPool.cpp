/*
 * Builds a fixed set of packets and cycles them through a lock-free list of free nodes. take and
 * give move a packet out and back, and m_references counts the owner plus the packets out, so
 * whichever of detach and give comes last destroys the pool.
 */
#include "Audio/CAudioVizDataPool.h"

#include "Audio/CAudioVizData.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioVizDataPool* CAudioVizDataPool::create(std::int32_t count, FMake make, void* context)
{
	auto* pool = zemNew<CAudioVizDataPool>();
	pool->m_count = count > 0 ? count : 0;
	pool->m_nodes = static_cast<CNode*>(CZemMemAllocator::allocate(sizeof(CNode) * static_cast<std::size_t>(pool->m_count)));
	for (std::int32_t i = 0; i < pool->m_count; ++i)
	{
		CNode& node = pool->m_nodes[i];
		// The node array is raw memory, so both fields are set by hand.
		node.link = nullptr;
		node.packet = make(context);
		node.packet->pool = pool;
		node.packet->poolNode = &node;
		pool->m_free.push(&node);
	}
	return pool;
}

CAudioVizDataPool::~CAudioVizDataPool()
{
	for (std::int32_t i = 0; i < m_count; ++i)
		zemDelete(m_nodes[i].packet);
	CZemMemAllocator::free(m_nodes);
}

CAudioVizData* CAudioVizDataPool::take()
{
	auto* node = static_cast<CNode*>(m_free.pop());
	if (node == nullptr)
		return nullptr;
	m_references.fetch_add(1, std::memory_order_relaxed);
	CAudioVizData* packet = node->packet;
	packet->refCount = 1;
	packet->slot = -1;
	packet->next = nullptr;
	return packet;
}

void CAudioVizDataPool::give(CAudioVizData* packet)
{
	// Pushed before the reference is dropped, since that drop may destroy the pool and this list.
	m_free.push(packet->poolNode);
	dropReference();
}

void CAudioVizDataPool::detach()
{
	dropReference();
}

void CAudioVizDataPool::dropReference()
{
	// fetch_sub returns the count before the drop, so 1 means nobody is left.
	if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
		zemDelete(this);
}

} // namespace zem

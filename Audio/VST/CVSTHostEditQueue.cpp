/*
 * Parks parameter values in slots as a value and a pending flag, while begin, end and program
 * changes travel as packed messages on the main loop. Every delivery path flushes the slots first,
 * so a value already pending reaches the sink before the gesture or program change behind it.
 * setUp has to come first: without slots perform returns at once, and no thread counts as the main
 * one.
 */
#include "Audio/VST/CVSTHostEditQueue.h"

#include "Core/CErrorChain.h"
#include "Platform/CMainLoop.h"

namespace zem {

CVSTHostEditQueue::~CVSTHostEditQueue()
{
	if (CMainLoop* loop = CMainLoop::main())
		loop->cancelPosted(this);
}

void CVSTHostEditQueue::setUp(vst::int32 parameterCount)
{
	m_mainThread.store(pthread_self(), std::memory_order_relaxed);
	// Pairs with the acquire load in isMainThread: whoever sees the flag also sees the stored
	// thread id.
	m_hasMainThread.store(true, std::memory_order_release);
	if (parameterCount != m_slotCount)
	{
		m_slots = std::make_unique<CSlot[]>(static_cast<std::size_t>(parameterCount > 0 ? parameterCount : 0));
		m_slotCount = parameterCount > 0 ? parameterCount : 0;
	}
}

void CVSTHostEditQueue::perform(vst::int32 index, double normalized)
{
	if (index < 0 || index >= m_slotCount)
		return;
	if (isMainThread())
	{
		flush();
		m_sink.deliverPerform(index, normalized);
		return;
	}
	m_slots[index].value.store(normalized, std::memory_order_relaxed);
	m_slots[index].pending.store(true, std::memory_order_release);
	// Only the writer that raises the flag posts, so a burst of edits costs one task. A failed
	// post lowers it again and a later edit retries.
	if (!m_flushPosted.exchange(true, std::memory_order_acq_rel) && !post(kFlush, 0))
		m_flushPosted.store(false, std::memory_order_release);
}

void CVSTHostEditQueue::begin(vst::int32 index)
{
	if (isMainThread())
	{
		flush();
		m_sink.deliverBegin(index);
	}
	else
		post(kBegin, index);
}

void CVSTHostEditQueue::end(vst::int32 index)
{
	if (isMainThread())
	{
		flush();
		m_sink.deliverEnd(index);
	}
	else
		post(kEnd, index);
}

void CVSTHostEditQueue::programChanged()
{
	if (isMainThread())
	{
		flush();
		m_sink.deliverProgramChange();
	}
	else
		post(kProgram, 0);
}

void CVSTHostEditQueue::flush()
{
	// Lowered before the scan: a value stored behind the scan then posts a flush of its own
	// instead of being stranded.
	m_flushPosted.store(false, std::memory_order_release);
	for (vst::int32 i = 0; i < m_slotCount; ++i)
		if (m_slots[i].pending.exchange(false, std::memory_order_acq_rel))
			m_sink.deliverPerform(i, m_slots[i].value.load(std::memory_order_relaxed));
}

// The kind goes in the upper 32 bits: kEnd for index 5 travels as 0x200000005.
bool CVSTHostEditQueue::post(std::uint64_t kind, vst::int32 index)
{
	CMainLoop* loop = CMainLoop::main();
	if (loop == nullptr)
		return false;
	// A full queue means nobody runs the loop: the slots keep the newest values for the next
	// flush on the main thread.
	if (CErrorChain* error = loop->post(&onPosted, this, (kind << 32) | static_cast<std::uint32_t>(index)))
	{
		CErrorChain::release(error);
		return false;
	}
	return true;
}

CErrorChain* CVSTHostEditQueue::onPosted(void* context, std::uint64_t value)
{
	auto* queue = static_cast<CVSTHostEditQueue*>(context);
	const auto index = static_cast<vst::int32>(value & 0xFFFFFFFFu);
	switch (value >> 32)
	{
	case kBegin:
		queue->flush();
		queue->m_sink.deliverBegin(index);
		break;
	case kEnd:
		queue->flush();
		queue->m_sink.deliverEnd(index);
		break;
	case kProgram:
		queue->flush();
		queue->m_sink.deliverProgramChange();
		break;
	default:
		queue->flush();
		break;
	}
	return nullptr;
}

} // namespace zem

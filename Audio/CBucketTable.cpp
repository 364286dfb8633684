/*
 * Owns three kinds of DSP resources and hands them out on request. Buffer caches are made when
 * their row is first asked for, call frames circulate through a linked free list, and workspaces
 * are stored under a key. Frames on loan are not tracked, so a caller has to release them for the
 * destructor to free them.
 */
#include "Audio/CBucketTable.h"

#include "Audio/MIRVO/CMIRVOContextWorkspace.h"
#include "Audio/MIRVO/MIRVOKernelFrame.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CBucketTable::~CBucketTable()
{
	freeWorkspaces();
	freeFrames();
	freeRows();
}

// Asking for row 3 of an empty table adds four slots but makes only the last cache; the others
// stay null until requested.
CAudioBufferCache* CBucketTable::getRow(std::int32_t index)
{
	if (index < 0)
		return nullptr;
	while (m_rows.count() <= index)
		m_rows.add(nullptr);
	if (m_rows[index] == nullptr)
		m_rows[index] = zemNew<CAudioBufferCache>();
	return m_rows[index];
}

MIRVOKernelFrame* CBucketTable::acquireFrame()
{
	MIRVOKernelFrame* frame = m_freeFrames;
	if (frame == nullptr)
		return zemNew<MIRVOKernelFrame>();
	// The link has to be read before the frame is reset, since the reset overwrites `next` too.
	m_freeFrames = frame->next;
	--m_frameCount;
	*frame = MIRVOKernelFrame{};
	return frame;
}

// The frame goes to the head of the list and is the next one handed out. Release it once per
// acquisition: a second release in a row would link it to itself.
void CBucketTable::releaseFrame(MIRVOKernelFrame* frame)
{
	if (frame == nullptr)
		return;
	frame->next = m_freeFrames;
	m_freeFrames = frame;
	++m_frameCount;
}

void CBucketTable::reserveFrames(std::int32_t count)
{
	while (m_frameCount < count)
		releaseFrame(zemNew<MIRVOKernelFrame>());
}

CMIRVOContextWorkspace* CBucketTable::findWorkspace(std::int32_t key) const
{
	CMIRVOContextWorkspace* const* found = m_workspaces.findValue(key);
	return found != nullptr ? *found : nullptr;
}

void CBucketTable::setWorkspace(std::int32_t key, CMIRVOContextWorkspace* workspace)
{
	CMIRVOContextWorkspace*& slot = m_workspaces[key];
	// Storing the same pointer again must not destroy it.
	if (slot != workspace)
		zemDelete(slot);
	slot = workspace;
}

void CBucketTable::freeWorkspaces()
{
	for (auto& node : m_workspaces)
	{
		zemDelete(node.value);
		node.value = nullptr;
	}
	m_workspaces.clear();
}

void CBucketTable::freeFrames()
{
	while (m_freeFrames != nullptr)
	{
		MIRVOKernelFrame* next = m_freeFrames->next;
		zemDelete(m_freeFrames);
		m_freeFrames = next;
	}
	m_frameCount = 0;
}

// Last row first; each cache frees the raw blocks of its listed buffers.
void CBucketTable::freeRows()
{
	for (std::int32_t i = m_rows.count() - 1; i >= 0; --i)
		if (m_rows[i] != nullptr)
			zemDelete(m_rows[i]);
	m_rows.clear();
}

} // namespace zem

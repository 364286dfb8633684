#pragma once

#include "Audio/CAudioBufferCache.h"
#include "Core/CArray.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CMIRVOContextWorkspace;
struct MIRVOKernelFrame;

// The per-instance store behind the DSP code and the kernel context of the filter kernels:
// the instance's buffer caches (rows), a pool of free kernel call frames and the context
// workspaces by key. The engine asks for row 0 and hands it to every process and module of its
// graph. Created and destroyed while no audio runs (main thread); rows, frames and workspaces
// are then used by the audio thread only. Nothing here is synchronised: whatever another thread
// builds (an oversampling chain) takes from a table of its own. The graph, which holds buffers
// and frames, goes first.
class CBucketTable
{
public:
	// Key of the filter generators' workspace.
	static constexpr std::int32_t kFilterWorkspaceKey = 65535;

	CBucketTable() = default;
	// Workspaces, then pooled frames, then rows from the last to the first.
	~CBucketTable();
	CBucketTable(const CBucketTable&) = delete;
	CBucketTable& operator=(const CBucketTable&) = delete;

	// Row `index` (>= 0), made empty on first request; the same row on every later request.
	CAudioBufferCache* getRow(std::int32_t index);
	std::int32_t rowCount() const { return m_rows.count(); }
	// Null for a slot between rows that were never asked for.
	CAudioBufferCache* rowAt(std::int32_t index) const { return m_rows[index]; }

	// Audio thread: a free frame (cleared), or a new pooled one when the pool is empty.
	MIRVOKernelFrame* acquireFrame();
	// Audio thread: the frame waits in the pool for the next call.
	void releaseFrame(MIRVOKernelFrame* frame);
	// Set-up: at least `count` frames wait in the pool.
	void reserveFrames(std::int32_t count);
	std::int32_t pooledFrameCount() const { return m_frameCount; }

	// The workspace under `key`, null when none was stored.
	CMIRVOContextWorkspace* findWorkspace(std::int32_t key) const;
	// The table owns `workspace` from now on; one stored earlier under the key is destroyed.
	void setWorkspace(std::int32_t key, CMIRVOContextWorkspace* workspace);
	std::int32_t workspaceCount() const { return m_workspaces.count(); }

private:
	void freeWorkspaces();
	void freeFrames();
	void freeRows();

	CArray<CAudioBufferCache*> m_rows;
	MIRVOKernelFrame* m_freeFrames = nullptr;
	std::int32_t m_frameCount = 0;
	CTreeMap<std::int32_t, CMIRVOContextWorkspace*> m_workspaces;
};

} // namespace zem

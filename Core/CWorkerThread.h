#pragma once

#include "Core/CCheckedObject.h"

namespace zem {

class CErrorChain;
class CPersistentThread;
class CWorkerThreadPool;

// A job of a CWorkerThreadPool. Create it with zemNew: from addThread on the pool owns it and
// deletes it when the pool is released.
class CWorkerThread : public CCheckedObject
{
public:
	CWorkerThread() = default;
	~CWorkerThread() override;
	CWorkerThread(const CWorkerThread&) = delete;
	CWorkerThread& operator=(const CWorkerThread&) = delete;

	// Runs on a pool thread; the result stays in the job until the pool collects it.
	[[nodiscard]] virtual CErrorChain* run() = 0;

	CPersistentThread* thread() const { return m_thread; }

private:
	friend class CPersistentThread;
	friend class CWorkerThreadPool;

	CErrorChain* m_error = nullptr;
	CPersistentThread* m_thread = nullptr;
};

} // namespace zem

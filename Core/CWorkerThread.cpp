/*
 * Logs and releases an error still held when a job is destroyed.
 */
#include "Core/CWorkerThread.h"

#include "Core/CErrorChain.h"

namespace zem {

CWorkerThread::~CWorkerThread()
{
	CErrorChain::logAndRelease(m_error);
}

} // namespace zem

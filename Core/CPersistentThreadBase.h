#pragma once

#include "Core/CThread.h"

namespace zem {

// A long-lived thread that runs one job per start.
class CPersistentThreadBase : public CThread
{
public:
	using CThread::CThread;

	virtual void startJob() = 0;
};

} // namespace zem

#include "Audio/CAudioWorkers.h"

#include "Audio/CAudioWrapperTaskThread.h"
#include "Audio/Processes/CModSpectrumFrame.h"
#include "Audio/Processes/CModTriode2Preparer.h"

namespace zem {

void CAudioWorkers::haltAll()
{
	// The engines' work first: it may hand work on to the other two.
	CAudioWrapperTaskThread::haltAll();
	CModSpectrumFrame::haltWorker();
	CModTriode2Preparer::halt();
}

void CAudioWorkers::resumeAll()
{
	CModTriode2Preparer::resume();
	CModSpectrumFrame::resumeWorker();
	CAudioWrapperTaskThread::resumeAll();
}

} // namespace zem

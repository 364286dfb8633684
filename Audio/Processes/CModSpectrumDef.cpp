/*
 * Ties the shared frame worker to the definitions' lifetime: each constructor adds a user, each
 * destructor removes one, and the last one out stops the worker.
 */
#include "Audio/Processes/CModSpectrumDef.h"

#include "Audio/Processes/CModSpectrum.h"
#include "Audio/Processes/CModSpectrumFrame.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/Processes/CModSpectrumDef");

CModSpectrumDef::CModSpectrumDef()
{
	CModSpectrumFrame::startWorker();
}

CModSpectrumDef::~CModSpectrumDef()
{
	CModSpectrumFrame::stopWorker();
}

CErrorChain* CModSpectrumDef::init()
{
	// A failed base init returns before any frame is reserved.
	if (CErrorChain* error = CAudioProcessDefBase::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The default 2048-point frame.
	CModSpectrumFrame::reserve(11, kReservedFrames);
	return nullptr;
}

CAudioProcessBase* CModSpectrumDef::createProcess() const
{
	return zemNew<CModSpectrum>();
}

} // namespace zem

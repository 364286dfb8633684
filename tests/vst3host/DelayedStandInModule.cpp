// A second test bundle: the plug-in module with the delayed stand-in engine.
#include "CDelayedStandInEngine.h"

namespace {

struct CInstallDelayedEngine
{
	CInstallDelayedEngine() { zem::setVSTEngineFactory(&zem_test::CDelayedStandInEngine::create); }
};

CInstallDelayedEngine installDelayedEngine;

} // namespace

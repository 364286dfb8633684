// The test bundle: the plug-in module with the stand-in engine installed when it loads.
#include "CStandInEngine.h"

namespace {

struct CInstallStandInEngine
{
	CInstallStandInEngine() { zem::setVSTEngineFactory(&zem_test::CStandInEngine::create); }
};

CInstallStandInEngine installStandInEngine;

} // namespace

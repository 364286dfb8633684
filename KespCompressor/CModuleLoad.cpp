// Linked into the plug-in module only: loading the module builds the process-wide objects
// before the host calls any entry point, unloading tears them down again.
#include "Audio/CAudioWorkers.h"
#include "KespCompressor/CStaticInit.h"

namespace zem {

namespace {

struct CModuleLoad
{
	CModuleLoad() { staticInit(); }
	~CModuleLoad()
	{
		// Instances a host never released may still hold worker threads: they stop before the
		// unwind frees what they read and before the module's code goes. (A process that only
		// unwinds, as the test program does between suites, keeps its workers.)
		CAudioWorkers::haltAll();
		staticShutdown();
	}
	CModuleLoad(const CModuleLoad&) = delete;
	CModuleLoad& operator=(const CModuleLoad&) = delete;
};

// Its destructor is registered when its constructor has finished, after those of the
// first-use statics that start-up made: it runs before them at unload.
CModuleLoad moduleLoad;

} // namespace

} // namespace zem

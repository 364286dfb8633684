#pragma once

namespace zem {

class CAudioEnv;
class CAudioParamCollector;
class CModStagePreparer;

// The per-instance record every process points to.
struct CAudioProcessContext
{
	CAudioEnv* env = nullptr;
	// Copied into every module of the instance.
	void* contextData = nullptr;
	CAudioParamCollector* collector = nullptr;
	// Builds the instance's oversampling chains on the main thread; null where no main thread
	// serves the graph (the resamplers then build their stages themselves).
	CModStagePreparer* stagePreparer = nullptr;
};

} // namespace zem

#pragma once

namespace zem {

class CAudioEnv;
class CAudioParamCollector;
class CModStagePreparer;
struct CPairRecoding;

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
	// The processes are built aside from the graph, on a thread other than the audio thread (an
	// oversampling chain): their parameter bindings start held, and the audio thread lets them go
	// when it takes the processes in (CAudioProcessBase::holdParamMarks).
	bool isBuiltAside = false;
	// What the instance's M/S encoder changed lately (null where no engine serves the graph).
	CPairRecoding* pairRecoding = nullptr;
};

} // namespace zem

#pragma once

namespace zem {

class CAudioEnv;
class CAudioParamCollector;

// The per-instance record every process points to.
struct CAudioProcessContext
{
	CAudioEnv* env = nullptr;
	// Copied into every module of the instance.
	void* contextData = nullptr;
	CAudioParamCollector* collector = nullptr;
};

} // namespace zem

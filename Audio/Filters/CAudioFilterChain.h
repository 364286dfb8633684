#pragma once

#include "Audio/Filters/CAudioFilterStage.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zem {

// What generators produce: stages in order of application (stage 0 filters first) and the
// group delay they add. Owns its stages.
class CAudioFilterChain
{
public:
	CAudioFilterChain() = default;
	~CAudioFilterChain() { freeStages(); }
	CAudioFilterChain(const CAudioFilterChain&) = delete;
	CAudioFilterChain& operator=(const CAudioFilterChain&) = delete;

	// A new pooled stage at the end.
	CAudioFilterStage* appendStage();
	// Frees every stage (and its packed buffer); the latency stays.
	void freeStages();
	std::int32_t stageCount() const { return stages.count(); }

	std::int32_t latency = 0;
	CArray<CAudioFilterStage*> stages;
};

} // namespace zem

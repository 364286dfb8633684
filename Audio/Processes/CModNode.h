#pragma once

#include "Audio/CAudioRoutingProcess.h"

namespace zem {

// A junction: the input gathering merges its incoming links per channel (by the definition's
// "input-combo-mode"), and every gathered buffer is handed on unchanged. Audio thread.
class CModNode : public CAudioRoutingProcess
{
public:
	void update() override;
	void process() override;
};

} // namespace zem

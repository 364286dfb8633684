#pragma once

#include "Audio/CAudioProcessBase.h"

namespace zem {

// The graph's output sink. It processes nothing: the engine runs gatherInputs on it, reads the
// gathered buffers of port 0 (port0->slots[i]->buffer, channel key port0->slots[i]->key) as the
// graph's output and then calls releaseBuffers. On a change of its channel layout or sample
// rate it writes its latency into the audio environment, from which the engine reports it.
// Audio thread.
class CModOutput : public CAudioProcessBase
{
public:
	void update() override;
	void process() override {}
};

} // namespace zem

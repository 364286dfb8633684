#pragma once

// The stand-in engine with a fixed processing delay, reported as its latency: what a host must
// compensate for.
#include "CStandInEngine.h"

#include <vector>

namespace zem_test {

class CDelayedStandInEngine final : public CStandInEngine
{
public:
	static constexpr int kDelay = 584;
	static constexpr int kMaxChannels = 8;

	static zem::CVSTEngine* create();

	CDelayedStandInEngine();

	zem::vst::uint32 latencySamples() override { return kDelay; }
	void activate() override;
	// Audio thread: the stand-in's block, then every output channel through its delay line.
	void processBlock(void** inputs, void** outputs, zem::vst::int32 frames, const zem::CVSTBlockEvent* events,
		zem::vst::int32 eventCount) override;

private:
	template<typename T>
	void delay(T** outputs, int frames);

	std::vector<std::vector<double>> m_lines;
	int m_position = 0;
};

} // namespace zem_test

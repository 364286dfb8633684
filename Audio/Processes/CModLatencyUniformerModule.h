#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/CDSPModDelay.h"

#include <cstdint>

namespace zem {

class CLatencyDef;

// Delays one channel so that its latency becomes the table's latency for the sample rate:
// delay L − E for an input latency E, decided at every relink; a new E at the same rate ramps
// the delay over kRampSeconds without losing the line's history. A module that joins a slot
// starts with an empty line (the terminal resets a spare it takes back). An unsupported rate or
// an input latency above L is logged and leaves the channel undelayed. Audio thread.
class CModLatencyUniformerModule final : public CAudioModule
{
public:
	static constexpr std::int32_t kPageSize = 512;
	static constexpr double kRampSeconds = 0.015;

	void init() override;
	void reset() override;
	void updateParams() override;
	void process() override;

	std::int32_t delay() const { return m_line.tap1.delay; }

private:
	void logProblem(const char* text) const;

	CDSPModDelay m_line;
	const CLatencyDef* m_table = nullptr;
	// The rate the line was configured for (0 before).
	double m_lineRate = 0.0;
};

} // namespace zem

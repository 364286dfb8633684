#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/CDSPModDelay.h"

#include <cstdint>

namespace zem {

class CLatencyDef;

// Delays one channel so that its latency becomes the table's latency for the sample rate:
// delay L − E for an input latency E, decided at every relink; a new E at the same rate ramps
// the delay over kRampSeconds without losing the line's history. A lower E (an oversampling chain
// with less latency, or none) leaves a gap as long as the delay grows: the samples the old chain
// still held are lost. The new input must not fill it (it would be heard that much before its
// time, with the values that came with the change), nor the line's last stretch played again
// (the old level then stands where the new one is due): the output fades out over kGapFadeSeconds,
// stays silent and fades in with the new input's first sample, at its time. A module that joins a slot
// starts with an empty line (the terminal resets a spare it takes back). An unsupported rate or
// an input latency above L is logged and leaves the channel undelayed. Audio thread.
class CModLatencyUniformerModule final : public CAudioModule
{
public:
	static constexpr std::int32_t kPageSize = 512;
	static constexpr double kRampSeconds = 0.015;
	static constexpr double kGapFadeSeconds = 0.0005;

	void init() override;
	void reset() override;
	void updateParams() override;
	void process() override;

	std::int32_t delay() const { return m_line.tap1.delay; }

private:
	void logProblem(const char* text) const;

	// The gap's gain over the block's samples.
	void shapeGap(double* out, std::int32_t count);

	CDSPModDelay m_line;
	// The gap after a lower input latency: samples played since it began (-1: none), its length
	// and the length of its fades.
	std::int32_t m_gapPlayed = -1;
	std::int32_t m_gapLength = 0;
	std::int32_t m_gapFade = 0;
	const CLatencyDef* m_table = nullptr;
	// The rate the line was configured for (0 before).
	double m_lineRate = 0.0;
};

} // namespace zem

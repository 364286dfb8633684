#pragma once

#include "Audio/Processes/CModProcessSeq.h"

#include <cstdint>

namespace zem {

class CAudioParamStorage;

// "audio:modResampler": the oversampling chain of one direction, one octave (rate stage and
// anti-image or anti-alias filter) per factor of two. "mode" (Auto;1X;2X;4X;8X) and
// "host-mode" choose the octave count; the chain grows and shrinks one stage at a time at the
// next block. Up-sampling chains grow at their end, down-sampling chains at their front, so the
// steep filters always run at twice the base rate. Audio thread, except init.
class CModResampler final : public CModProcessSeq
{
public:
	// Main thread: resolves the shared stage and filter definitions.
	[[nodiscard]] CErrorChain* init() override;
	void bindParams() override;
	void update() override;

	// Stages for a "mode" value M and a "host-mode" value H: 2 (M − 1) for M ≠ 0 and H ≥ 0,
	// else 2 |H|.
	static std::int32_t targetStages(std::int32_t mode, std::int32_t hostMode);

	bool isUpsampler = false;
	const CAudioProcessDefBase* stageDef = nullptr;
	const CAudioProcessDefBase* upFilterDef = nullptr;
	const CAudioProcessDefBase* downFilterDef = nullptr;
	const CAudioProcessDefBase* softFilterDef = nullptr;

private:
	void addOctave();

	const CAudioParamStorage* m_mode = nullptr;
	std::uint32_t m_modeMask = 0;
	const CAudioParamStorage* m_hostMode = nullptr;
	std::uint32_t m_hostModeMask = 0;
};

} // namespace zem

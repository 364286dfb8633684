#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modSpectrum": a spectrum analyser sink (CModSpectrum, one CModSpectrumModule per channel).
// While a definition exists, the frames of sizes the pool lacks are made off the audio thread
// (CModSpectrumFrame's worker). Main thread: creation and destruction.
class CModSpectrumDef : public CAudioProcessDefBase
{
public:
	// Frames of the default size (2048 points) that wait in the pool after the definition loads.
	static constexpr std::int32_t kReservedFrames = 4;

	CModSpectrumDef();
	~CModSpectrumDef() override;
	CModSpectrumDef(const CModSpectrumDef&) = delete;
	CModSpectrumDef& operator=(const CModSpectrumDef&) = delete;

	// Main thread, once with the shared tree: reserves the frames its modules start with.
	[[nodiscard]] CErrorChain* init() override;
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem

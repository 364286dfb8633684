#pragma once

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

// A container process that runs a chain of stage processes in series: its input goes to the
// first stage, the last stage feeds its outputs; without stages the input passes straight
// through. Stages are inserted and removed one at a time at block boundaries. Audio thread,
// except destruction.
class CModProcessSeq : public CAudioProcessBase
{
public:
	struct CStage
	{
		CString name;
		// Null when the stage's process could not be built: the chain then skips it.
		CAudioProcessBase* process = nullptr;
	};

	// Room for the stages of a three-octave resampler without growing on the audio thread.
	static constexpr std::int32_t kReservedStages = 8;

	CModProcessSeq();
	~CModProcessSeq() override;

	void reset() override;
	void process() override;
	void detach() override;

	// Inserts a stage built from `definition` at `index`, named "<sequence>.<stageName>", with
	// the stage counter appended while numbering is on. A process that fails to build is logged
	// and the stage stays out of the chain, so its neighbours stay connected.
	void insertStage(std::int32_t index, const char* stageName, const CAudioProcessDefBase* definition);
	void removeStage(std::int32_t index);

	std::int32_t stageCount() const { return stages.count(); }
	const CStage& stageAt(std::int32_t index) const { return *stages[index]; }

	bool isNumbering = true;
	std::int32_t stageCounter = 0;
	CArray<CStage*> stages;

private:
	// The nearest stage with a process before / after index (-1 / stageCount() when none).
	std::int32_t workingBefore(std::int32_t index) const;
	std::int32_t workingAfter(std::int32_t index) const;
	// Connects stage `from` (or the sequence's input for -1) to stage `to` (or the output for
	// stageCount()).
	void link(std::int32_t from, std::int32_t to);
	void unlink(std::int32_t from, std::int32_t to);
	void destroyStage(CStage* stage);
};

} // namespace zem

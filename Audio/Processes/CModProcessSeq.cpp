/*
 * Keeps an ordered list of stages and rewires their connections as stages come and go. Stage
 * positions double as wiring addresses: -1 stands for the sequence's input and the stage count for
 * its output. Inserting or removing a stage breaks the links around it and joins its nearest
 * working neighbours. Each block then runs the working stages in list order, so each one reads
 * what its predecessor has just produced.
 */
#include "Audio/Processes/CModProcessSeq.h"

#include "Audio/CAudioProcessDefBase.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CModProcessSeq::CModProcessSeq()
{
	hasOwnOutputs = false;
	stages.ensureCapacity(kReservedStages);
}

CModProcessSeq::~CModProcessSeq()
{
	while (!stages.isEmpty())
	{
		CStage* stage = stages.last();
		stages.removeAt(stages.count() - 1);
		destroyStage(stage);
	}
}

void CModProcessSeq::destroyStage(CStage* stage)
{
	zemDelete(stage->process);
	zemDelete(stage);
}

void CModProcessSeq::reset()
{
	CAudioProcessBase::reset();
	for (CStage* stage : stages)
		if (stage->process != nullptr)
			stage->process->reset();
}

void CModProcessSeq::process()
{
	gatherInputs();
	releaseBuffers();
	for (CStage* stage : stages)
		if (stage->process != nullptr)
			stage->process->process();
}

void CModProcessSeq::detach()
{
	for (CStage* stage : stages)
		if (stage->process != nullptr)
			stage->process->detach();
	CAudioProcessBase::detach();
}

// Wiring -----------------------------------------------------------------------------------------

std::int32_t CModProcessSeq::workingBefore(std::int32_t index) const
{
	// Stages without a process are stepped over: if only stage 1 of three failed to build, the
	// search from 2 returns 0, and from 0 it returns -1.
	std::int32_t i = index - 1;
	while (i >= 0 && stages[i]->process == nullptr)
		--i;
	return i;
}

std::int32_t CModProcessSeq::workingAfter(std::int32_t index) const
{
	std::int32_t i = index + 1;
	while (i < stages.count() && stages[i]->process == nullptr)
		++i;
	return i;
}

void CModProcessSeq::link(std::int32_t from, std::int32_t to)
{
	const bool fromInput = from < 0;
	const bool toOutput = to >= stages.count();
	if (fromInput && toOutput)
		return; // without output sources the sequence's routes pass its input through
	if (fromInput)
		addPassThrough(0, stages[to]->process, 0);
	else if (toOutput)
		addOutputSource(stages[from]->process);
	else
		stages[from]->process->connectOutput(stages[to]->process, 0, 0);
}

void CModProcessSeq::unlink(std::int32_t from, std::int32_t to)
{
	const bool fromInput = from < 0;
	const bool toOutput = to >= stages.count();
	if (fromInput && toOutput)
		return;
	if (fromInput)
		removePassThrough(0, stages[to]->process, 0);
	else if (toOutput)
		removeOutputSource(stages[from]->process);
	else
		stages[from]->process->disconnectOutput(stages[to]->process, 0, 0);
}

void CModProcessSeq::insertStage(std::int32_t index, const char* stageName, const CAudioProcessDefBase* definition)
{
	// The stage joins the array first so that its neighbours are found around it.
	auto* stage = zemNew<CStage>();
	// In a sequence named "os", a stage "up" inserted with the counter at 3 becomes "os.up3", and
	// the counter moves to 4.
	stage->name = name() + "." + stageName;
	if (isNumbering)
		stage->name = stage->name + CString::fromInt(stageCounter++);
	// The null entry only grows the array by one; the loop then shifts the tail from the back so
	// no pointer is overwritten before it is copied.
	stages.add(nullptr);
	for (std::int32_t k = stages.count() - 1; k > index; --k)
		stages[k] = stages[k - 1];
	stages[index] = stage;

	CErrorChain::logAndRelease(CAudioProcessDefBase::instantiate(
		definition, stage->process, &stage->name, context, group, element, bufferCache, false, false));
	// The neighbours' existing link has not been touched yet, so returning here leaves the chain
	// intact.
	if (stage->process == nullptr)
		return;
	const std::int32_t before = workingBefore(index);
	const std::int32_t after = workingAfter(index);
	// Open the gap, then close it through the new stage.
	unlink(before, after);
	// For the first stage of an empty sequence, before is -1 and after is 1, the new count: the
	// unlink does nothing, and these calls add the input route and the output source.
	link(before, index);
	link(index, after);
}

void CModProcessSeq::removeStage(std::int32_t index)
{
	CStage* stage = stages[index];
	if (stage->process != nullptr)
	{
		// Both neighbours are looked up and relinked while the stage is still in the array,
		// because its removal shifts the later indices and the count that marks the output.
		const std::int32_t before = workingBefore(index);
		const std::int32_t after = workingAfter(index);
		unlink(index, after);
		unlink(before, index);
		link(before, after);
		stage->process->detach();
	}
	stages.removeAt(index);
	destroyStage(stage);
}

} // namespace zem

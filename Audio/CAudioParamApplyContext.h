#pragma once

namespace zem {

class CAudioParamUndoData;
struct CAudioParamChangeList;

// How a batch of parameter changes is recorded and handed on: into an undo step (may be null),
// into the caller's change list (may be null), and, without a list, applied to the processing
// copies at once (noChangeList set, while the graph is set up) or queued for the audio thread.
struct CAudioParamApplyContext
{
	CAudioParamUndoData* undoData = nullptr;
	CAudioParamChangeList* changes = nullptr;
	bool noChangeList = false;
};

// No undo step, no change list: changes go to the audio thread.
inline const CAudioParamApplyContext kNoApplyContext{};

} // namespace zem

#pragma once

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CBuffer.h"

namespace zem {

class CAudioParam;

// One parameter change on its way to the audio thread: a copy of the block with its own values
// and items. Pooled; blocks of up to 8 doubles need no further memory.
class CAudioParamChange
{
public:
	// A record holding a copy of the block (values, and clones of the items they index).
	static CAudioParamChange* create(CAudioParam* param, const CAudioParamValueBlock& block);
	static void destroy(CAudioParamChange* change);

	// Folds a later block of the same parameter and group into this record, when applying this
	// record and then the block equals applying the merged record; false leaves both apart.
	bool merge(const CAudioParamValueBlock& later);

	CAudioParam* param = nullptr;
	CAudioParamValueBlock block;
	CBuffer<double> valueBuffer;
	CAudioParamData dataSet;
	CAudioParamChange* next = nullptr;

private:
	bool holdsItems() const { return block.dataType != kParamDataReal; }
	// Releases the items of elements from..to-1 of this record.
	void releaseElements(std::int32_t from, std::int32_t to);
	// Copies count elements of the block to element position at, cloning items.
	void copyElements(const CAudioParamValueBlock& source, std::int32_t at);
	void resizeElements(std::int32_t count);
};

} // namespace zem

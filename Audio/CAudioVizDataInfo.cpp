/*
 * Adds a text and a 4-byte value to the packet header. Saving and loading run the base class first
 * and then handle text and value in the same order, which must stay matched.
 */
#include "Audio/CAudioVizDataInfo.h"

#include "Core/CErrorChain.h"
#include "Core/COutputStream.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioVizDataInfo");

CErrorChain* CAudioVizDataInfo::save(COutputStream& stream) const
{
	if (CErrorChain* error = CAudioVizData::save(stream))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.writeString(text))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&value, 4))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CAudioVizDataInfo::load(CInputStream& stream)
{
	if (CErrorChain* error = CAudioVizData::load(stream))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.readString(text))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&value, 4))
		return ZEM_PASS_UP(error);
	return nullptr;
}

void CAudioVizDataInfo::assignFrom(const CAudioVizData& other)
{
	CAudioVizData::assignFrom(other);
	// The cast is unchecked, so other must be of this kind; the pool's filling relies on that.
	const auto& info = static_cast<const CAudioVizDataInfo&>(other);
	text = info.text;
	value = info.value;
}

} // namespace zem

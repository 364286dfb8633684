/*
 * Writes, reads and copies the two doubles that a meter packet adds to the common packet fields.
 * save and load handle the base part first, then level, then peak, 8 bytes each, so their order
 * must change together. The first failing call ends either method.
 */
#include "Audio/CAudioVizDataMeter.h"

#include "Core/CErrorChain.h"
#include "Core/COutputStream.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioVizDataMeter");

CErrorChain* CAudioVizDataMeter::save(COutputStream& stream) const
{
	if (CErrorChain* error = CAudioVizData::save(stream))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&level, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&peak, 8))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CAudioVizDataMeter::load(CInputStream& stream)
{
	if (CErrorChain* error = CAudioVizData::load(stream))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&level, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&peak, 8))
		return ZEM_PASS_UP(error);
	return nullptr;
}

void CAudioVizDataMeter::assignFrom(const CAudioVizData& other)
{
	CAudioVizData::assignFrom(other);
	// Unchecked cast: the caller must pass a meter packet.
	const auto& meter = static_cast<const CAudioVizDataMeter&>(other);
	level = meter.level;
	peak = meter.peak;
}

} // namespace zem

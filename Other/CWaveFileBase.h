#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CErrorChain.h"

namespace zem {

// Polymorphic root of the audio file object: sample frames delivered as one array of
// doubles per channel.
class CWaveFileBase : public CCheckedObject
{
public:
	~CWaveFileBase() override = default;
	// delivered: frames delivered, or -1 when the data ended before the first one.
	[[nodiscard]] virtual CErrorChain* readSamples(double* const* channels, int count, int& delivered) = 0;
};

} // namespace zem

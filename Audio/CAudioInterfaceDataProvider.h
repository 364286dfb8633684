#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zem {

class CAudioParam;

// What the interface base asks of the engine that runs the instance: its channel layout and
// sample rate, the host's edit gestures and the host's channel labels. The counts and the rate
// are read on host threads and the editor's main thread; the engine guards them itself.
class CAudioInterfaceDataProvider : public CCheckedObject
{
public:
	virtual std::int32_t getInternalChannelCount() = 0;
	virtual std::int32_t getGroupCount() = 0;
	// All input channels, side-chain channels included.
	virtual std::int32_t getInputChannelCount() = 0;
	virtual std::int32_t getOutputChannelCount() = 0;
	virtual std::int32_t getSidechainChannelCount() = 0;
	virtual double getSampleRate() = 0;
	// Main thread: a host edit gesture on one element of a parameter begins / ends.
	virtual void beginParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element) = 0;
	virtual void endParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element) = 0;
	// Main thread.
	virtual void importChannelLabels() = 0;
};

} // namespace zem

#pragma once

#include "Audio/VST/VSTTypes.h"

namespace zem {

// A bus as the host sees it.
struct CVSTBus
{
	const char* name = "";
	vst::MediaType mediaType = vst::kAudio;
	vst::BusDirection direction = vst::kInput;
	vst::BusType busType = vst::kMain;
	vst::uint32 flags = 0;
	// Audio buses; an event bus has one channel and no arrangement.
	vst::SpeakerArrangement arrangement = 0;
	bool active = false;
};

} // namespace zem

#pragma once

#include "Audio/VST/VSTTypes.h"

namespace zem::vst {

// Channels of an arrangement: its set bits.
int32 channelCount(SpeakerArrangement arrangement);
// The arrangement offered for a channel limit: the first of 8 (L R C Lfe Ls Rs Sl Sr), 7, 6, 5,
// 4, 3, 2 (L R) and 1 (M) channels that does not exceed it; 0 below one channel.
SpeakerArrangement defaultSpeakerArrangement(int32 channelLimit);
// Short name of a speaker bit ("L", "R", "C", "Lfe" …); empty beyond bit 27.
const char* speakerShortName(int bit);

} // namespace zem::vst

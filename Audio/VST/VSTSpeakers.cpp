/*
 * Answers questions about speaker masks from a bit count and two constant tables, keeping no
 * state.
 */
#include "Audio/VST/VSTSpeakers.h"

#include <bit>

namespace zem::vst {

namespace {

struct CDefaultArrangement
{
	int32 channels;
	SpeakerArrangement arrangement;
};

// The rows must stay in descending order, as the first that fits is taken: a limit of 12 gives
// 0x63F.
constexpr CDefaultArrangement kDefaultArrangements[] = {
	{8, 0x63F}, {7, 0x63B}, {6, 0x3F}, {5, 0x3B}, {4, 0x10B}, {3, 0x103}, {2, 0x3}, {1, 0x80000}};

// The index is the bit number: 0x103 has bits 0, 1 and 8, thus L, R, S.
constexpr const char* kShortNames[28] = {"L", "R", "C", "Lfe", "Ls", "Rs", "Lc", "Rc", "S", "Sl", "Sr", "Tm", "Tfl",
	"Tfc", "Tfr", "Trl", "Trc", "Trr", "Lfe2", "M", "B-W", "B-X", "B-Y", "B-Z", "Tsl", "Tsr", "Lcs", "Rcs"};

} // namespace

int32 channelCount(SpeakerArrangement arrangement)
{
	return std::popcount(arrangement);
}

SpeakerArrangement defaultSpeakerArrangement(int32 channelLimit)
{
	for (const CDefaultArrangement& row : kDefaultArrangements)
		if (row.channels <= channelLimit)
			return row.arrangement;
	return 0;
}

const char* speakerShortName(int bit)
{
	return bit >= 0 && bit < 28 ? kShortNames[bit] : "";
}

} // namespace zem::vst

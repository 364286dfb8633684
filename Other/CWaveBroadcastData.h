#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace zem {

// Contents of a broadcast-wave "bext" chunk. Texts are 8-bit.
struct CWaveBroadcastData
{
	static constexpr int kUmidBytes = 64;
	// Loudness value, range, maximum true peak, momentary and short-term (2 bytes each), then
	// 180 reserved bytes.
	static constexpr int kLoudnessAndReservedBytes = 190;

	CString description;
	CString originator;
	CString originatorReference;
	CString originationDate;
	CString originationTime;
	std::uint64_t timeReference = 0;
	std::int32_t version = 0;
	std::uint8_t umid[kUmidBytes] = {};
	std::uint8_t loudnessAndReserved[kLoudnessAndReservedBytes] = {};
	CString codingHistory;
};

} // namespace zem

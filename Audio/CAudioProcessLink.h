#pragma once

#include "Audio/CAudioChannelFormat.h"
#include "Audio/CAudioChannelSource.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zem {

struct CAudioLinkDelay;

// One incoming connection, owned by the destination's port. Audio thread.
class CAudioProcessLink
{
public:
	static constexpr std::int32_t kMaxChannels = 32;

	CAudioProcessLink() = default;
	~CAudioProcessLink();
	CAudioProcessLink(const CAudioProcessLink&) = delete;
	CAudioProcessLink& operator=(const CAudioProcessLink&) = delete;

	// Takes the format; counts one change in the destination when anything differs. Entries
	// beyond kMaxChannels are dropped.
	void setFormat(const CAudioChannelFormat* entries, std::int32_t count, double rate);
	// The same from port channels, whose channel key serves as packed id (output 0).
	void setFormat(const CAudioChannelSource* portChannels, std::int32_t count, double rate);
	// The link channel that carries a packed id, or null.
	CAudioChannelSource* channelFor(std::int32_t id) const
	{
		return id >= 0 && id < kMaxChannels ? byId[id] : nullptr;
	}
	// Destroys the delay records from `count` on.
	void truncateDelays(std::int32_t count);

	std::int32_t outputNumber = 0;
	std::int32_t* changeCounter = nullptr;
	double sampleRate = 1.0;
	std::int32_t channelCount = 0;
	CAudioChannelSource channels[kMaxChannels];
	CAudioChannelSource* byId[kMaxChannels] = {};
	std::int32_t frames = 0;
	CArray<CAudioLinkDelay*> delays;

private:
	template <typename Entry, typename IdOf>
	void assign(const Entry* entries, std::int32_t count, double rate, IdOf idOf);
	bool differs(std::int32_t index, std::int32_t id, std::int32_t group, std::int32_t latency) const;
	void take(std::int32_t index, std::int32_t id, std::int32_t group, std::int32_t latency);
	void finish(std::int32_t count, double rate);
};

} // namespace zem

#pragma once

#include "Core/CObject.h"

namespace zem {

class CLevelMeterListener : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* onAudioChannelsListUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onGroupPerChannelListUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateTimer() { return nullptr; }
};

} // namespace zem

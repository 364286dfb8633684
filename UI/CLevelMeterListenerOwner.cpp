/*
 * Gives a meter neutral defaults, so that it overrides just the callbacks and queries it needs,
 * and holds the value combining its listeners share. initListeners reads the modes first and links
 * the listener children afterwards, because linking can already reset a listener and call back
 * into the owner.
 */
#include "UI/CLevelMeterListenerOwner.h"

#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CValueList.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/CLevelMeterListenerOwner");

CLevelMeterListenerOwner::CLevelMeterListenerOwner() = default;

CLevelMeterListenerOwner::~CLevelMeterListenerOwner() = default;

CErrorChain* CLevelMeterListenerOwner::onMeterValue()
{
	return nullptr;
}

void CLevelMeterListenerOwner::onBandLevel(std::int32_t /*listenerIndex*/, std::int32_t /*band*/, double /*time*/)
{
}

void CLevelMeterListenerOwner::onChannelLevel(std::int32_t /*listenerIndex*/, std::int32_t /*channel*/, double /*time*/)
{
}

void CLevelMeterListenerOwner::onRawBandData(
	std::int32_t /*listenerIndex*/, std::int32_t /*channel*/, double /*time*/, double /*level*/, double /*peak*/)
{
}

bool CLevelMeterListenerOwner::isInverted()
{
	return false;
}

bool CLevelMeterListenerOwner::isMultibandDisplay()
{
	return false;
}

bool CLevelMeterListenerOwner::isRawData()
{
	return false;
}

bool CLevelMeterListenerOwner::isAlwaysShowAllChannels()
{
	return alwaysShowAllChannels;
}

bool CLevelMeterListenerOwner::isZerobase()
{
	return false;
}

void CLevelMeterListenerOwner::onChannelCountChange(std::int32_t /*listenerIndex*/)
{
}

void CLevelMeterListenerOwner::onChannelListChange()
{
}

std::int32_t CLevelMeterListenerOwner::parseComboMode(const CString& keyword)
{
	// The position in this table is the mode number, so the order must match the enum: "avg" gives
	// 3. The loop bound has to follow the table's length.
	static const char* const kKeywords[] = {"sum", "max", "min", "avg", "rms"};
	for (std::int32_t mode = 0; mode < 5; ++mode)
		if (keyword.equals(kKeywords[mode]))
			return mode;
	return -1;
}

// For the values 3 and 4, sum gives 7, avg 3.5, and rms the root of 25 / 2, about 3.54. A mode
// outside the enum behaves like sum.
bool CLevelMeterListenerOwner::combine(const double* values, std::int32_t count, std::int32_t mode, double floor, double& out)
{
	out = floor;
	if (count <= 0)
		return false;
	// Max and min start far outside the expected range so that the first value replaces the start.
	double result = mode == kComboMax ? -1e15 : mode == kComboMin ? 1e15 : 0.0;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double x = values[i];
		if (mode == kComboMax)
			result = x > result ? x : result;
		else if (mode == kComboMin)
			result = x < result ? x : result;
		else if (mode == kComboRms)
			result += x * x;
		else
			result += x;
	}
	if (mode == kComboAvg)
		result /= count;
	else if (mode == kComboRms)
		result = std::sqrt(result / count);
	out = result;
	return true;
}

CErrorChain* CLevelMeterListenerOwner::initListeners(CObject& source)
{
	isLayoutDirty = true;
	const std::int32_t mode = parseComboMode(source.getAttrString("combo-mode"));
	if (mode < 0)
		return ZEM_ERROR(nullptr, "@zemstr_CLevelMeterBase_init_InvalidComboMode Invalid combo mode.");
	// Stored only once valid, so a bad keyword leaves the previous mode in place.
	comboMode = mode;
	const std::int32_t peakMode = parseComboMode(source.getAttrString("combo-mode-peak"));
	if (peakMode < 0)
		return ZEM_ERROR(nullptr, "@zemstr_CLevelMeterBase_init_InvalidComboModePeak Invalid peak combo mode.");
	comboModePeak = peakMode;
	CValueList* channelsList = nullptr;
	CValueList* inChannelLabels = nullptr;
	if (source.getAttrBool("use-channel-routing"))
	{
		if (CErrorChain* error = source.findObjectByAttr(CString("audio-channels-list"), channelsList, false))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = source.findObjectByAttr(CString("audio-in-channel-labels"), inChannelLabels, false))
			return ZEM_PASS_UP(error);
	}
	for (int i = 0; i < source.getChildCount(); ++i)
	{
		auto* listener = dynamic_cast<CLevelMeterListener*>(source.getChild(i));
		if (listener == nullptr)
			continue;
		// Added before linking, so a callback made during linkToOwner finds the listener under its
		// index. Other children take no index: label, listener, box, listener gives 0 and 1. A
		// second call would append the same listeners again.
		listeners.add(listener);
		listener->linkToOwner(listeners.count() - 1, channelsList, inChannelLabels);
	}
	return nullptr;
}

} // namespace zem

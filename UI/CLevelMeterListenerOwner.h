#pragma once

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CLevelMeterListener;
class CObject;
class CString;

// The side of a meter (or of anything else that shows levels) that its level-meter listener
// children report to. It keeps the settings every listener applies while storing and combining
// values: the accepted band, whether other channel groups count, and how several bands or
// channels combine into one value. A second base class of the implementing object. Main thread.
class CLevelMeterListenerOwner : public CCheckedObject
{
public:
	// How values combine, the numbers stored for "combo-mode" and "combo-mode-peak".
	enum : std::int32_t
	{
		kComboSum = 0,
		kComboMax = 1,
		kComboMin = 2,
		kComboAvg = 3,
		kComboRms = 4,
	};

	CLevelMeterListenerOwner();
	~CLevelMeterListenerOwner() override;

	// A packet was stored and its changed bands reported; also after a reset and after the last
	// fresh band went stale.
	[[nodiscard]] virtual CErrorChain* onMeterValue();
	// Band -1: every band cleared (time -1.0 after a reset or staleness, 0.0 when channels of
	// other groups were excluded).
	virtual void onBandLevel(std::int32_t listenerIndex, std::int32_t band, double time);
	// Channel -1 with time 0.0: the channel values were reset.
	virtual void onChannelLevel(std::int32_t listenerIndex, std::int32_t channel, double time);
	// Raw mode, every accepted packet; channel -1 and zeros on a reset.
	virtual void onRawBandData(std::int32_t listenerIndex, std::int32_t channel, double time, double level, double peak);
	virtual bool isInverted();
	virtual bool isMultibandDisplay();
	// True keeps raw amplitudes in the listeners' channel values, false stores decibels.
	virtual bool isRawData();
	virtual bool isAlwaysShowAllChannels();
	virtual bool isZerobase();
	virtual void onChannelCountChange(std::int32_t listenerIndex);
	virtual void onChannelListChange();

	// Reads the combo modes (and with "use-channel-routing" the channel lists) of source and links
	// the listener children of source in child order. Called once from the owner's initChilds.
	[[nodiscard]] CErrorChain* initListeners(CObject& source);

	// The combo mode of a keyword ("sum", "max", "min", "avg", "rms", exactly); -1 when none.
	static std::int32_t parseComboMode(const CString& keyword);
	// Combines count values by a combo mode; false (and out = floor) when there are none.
	static bool combine(const double* values, std::int32_t count, std::int32_t mode, double floor, double& out);

	const CArray<CLevelMeterListener*>& getListeners() const { return listeners; }

	std::int32_t acceptSingleBand = -1;
	bool alwaysShowAllChannels = false;
	// Not owning: the listeners are children of the owner object.
	CArray<CLevelMeterListener*> listeners;
	bool isLayoutDirty = true;
	std::int32_t comboMode = kComboSum;
	std::int32_t comboModePeak = kComboMax;
};

} // namespace zem

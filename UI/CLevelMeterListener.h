#pragma once

#include "Core/CArray.h"
#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "Core/CPtrList.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CValueList.h"
#include "UI/CVizExchange.h"
#include "UI/CVizListener.h"

#include <cstdint>

namespace zem {

class CLevelMeterListenerOwner;

// "ui:level-meter-listener": feeds its parent, a level-meter owner, with the levels of one
// visualisation stream ("viz-name"). It registers at the hub "ui.viz-exchange", takes the meter
// packets of the selected channel group and band, keeps the newest peak and level of every
// channel and band, combines them by the owner's combo modes, and clears channels and bands that
// received nothing for "inactive-timeout" seconds (checked on the ticks of its "update-timer"
// child). Main thread only: packets and resets come from the hub's timer.
class CLevelMeterListener : public CObject, public CVizListener
{
public:
	// Channels and bands beyond this are dropped: a packet's indices come from the audio side,
	// and a stray one must not grow the arrays without bound.
	static constexpr std::int32_t kMaxCount = 64;

	CLevelMeterListener();
	~CLevelMeterListener() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;
	void detachFromParent() override;

	// The hub's reset: the stream went quiet (also used by the listener itself). Main thread.
	void onVizTimeout() override;
	// A packet of the stream, from the hub's timer. Main thread.
	void onVizData(const CString& streamName, CAudioVizData* packet) override;
	// "audio-channels-list-update": the channel lists changed; resets. Main thread.
	[[nodiscard]] virtual CErrorChain* onAudioChannelsListUpdate(); ZEM_HANDLER_LINE(onAudioChannelsListUpdate)
	// "group-per-channel-list-update": rebuilds the group of each display channel. Main thread.
	[[nodiscard]] virtual CErrorChain* onGroupPerChannelListUpdate(); ZEM_HANDLER_LINE(onGroupPerChannelListUpdate)
	// "update-timer", on each tick of the child timer: the staleness check. Main thread.
	[[nodiscard]] virtual CErrorChain* onUpdateTimer(); ZEM_HANDLER_LINE(onUpdateTimer)

	// Called by the owner's initListeners.
	void linkToOwner(std::int32_t index, CValueList* channelsList, CValueList* inChannelLabels);
	// True when n differed.
	bool setChannelCount(std::int32_t n);
	void setBandCount(std::int32_t n, bool fix);
	void resetBandLevels();
	// The channel's level or peak (dB unless the owner keeps raw data); true when it has data.
	bool getChannelValue(std::int32_t channel, bool usePeak, double& out) const;
	// Frozen: packets and resets are ignored; unfreezing resets.
	void setFrozen(bool frozen);

	void markBandChanged(std::int32_t band);
	void updateChangedBands(double time);
	bool combineChannel(std::int32_t channel, double& peak, double& level);
	bool combineBand(std::int32_t band, double& peak, double& level);
	bool combineValues(const CArray<double>& values, double& out, std::int32_t mode) const;

	// 20 · log10(|x| + 1e-15): an amplitude of 0 gives -300 dB.
	static double toDecibels(double x);
	// Seconds on the main loop's clock (the raw monotonic clock without a loop).
	static double nowSeconds();

	std::int32_t getChannelCount() const { return channelLevel.count(); }
	std::int32_t getBandCount() const { return bandLevel.count(); }
	std::int32_t getOwnerIndex() const { return ownerIndex; }
	bool getIsFrozen() const { return isFrozen; }
	bool getIsBandCountFixed() const { return isBandCountFixed; }
	double getInactiveTimeout() const { return inactiveTimeout; }
	const CString& getVizName() const { return vizName; }
	CObject* getIntervalTimer() const { return intervalTimer; }

	CValueList* audioChannelsList = nullptr;
	CValueList* audioInChannelLabels = nullptr;
	CArray<bool> bandHasData;
	CArray<double> bandTime;
	CArray<double> bandPeak;
	CArray<double> bandLevel;
	CArray<bool> channelHasData;
	CArray<double> channelTime;
	CPtrList<CArray<double>> channelBandPeaks;
	CPtrList<CArray<double>> channelBandLevels;
	double floorValue = 0.0;
	CArray<std::int32_t> groupPerChannel;
	CTarget<CValueList*> groupPerChannelValues;
	double inactiveTimeout = 0.0;
	std::int32_t initBandCount = 0;
	CArray<bool> bandChanged;
	bool isFrozen = false;
	bool isIgnoreAllChannelMeters = false;
	bool isBandCountFixed = false;
	bool isRawMode = false;
	std::int32_t ownerIndex = -1;
	CLevelMeterListenerOwner* owner = nullptr;
	CTarget<CParamGroupSelector*> groupSelector;
	CArray<double> channelPeak;
	CObject* intervalTimer = nullptr;
	CArray<double> channelLevel;
	CTarget<CVizExchange*> vizExchange;
	CString vizName;

private:
	// The display channel of a packet channel, after fixing the channel count; -1 to drop it.
	std::int32_t displayChannel(std::int32_t channel);
	void storePacket(std::int32_t channel, std::int32_t band, double time, double level, double peak);
	void reportMeterValue();
	// The current group of the selector; -1 without one.
	std::int32_t selectedGroup();
};

} // namespace zem

#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CLevelMeterListenerOwner.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CUIParam;

// "ui:level-meter-base": a view that owns level-meter listeners and turns the data of the first
// one into what the rest of the editor shows: the combined level and peak of all channels as the
// texts "sum-value" and "sum-peak", one formatted value per channel in a value list
// ("out-value-list"), and, for meters that show the compressor's threshold, a threshold per
// displayed channel. It draws nothing; the level meter derives from it and draws. Alone and
// hidden it is the editor's out/in readout. Main thread.
class CLevelMeterBase : public CView, public CLevelMeterListenerOwner, public CUIParamUpdateHandler
{
public:
	CLevelMeterBase();
	~CLevelMeterBase() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;
	void detachFromParent() override;

	// Takes the four UI parameters it knows by their short names.
	void onRegisterUIParam(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	// Sums, readout texts and the value list, after every packet, reset and staleness of a listener.
	[[nodiscard]] CErrorChain* onMeterValue() override;
	bool isInverted() override { return isInvertedFlag; }
	bool isMultibandDisplay() override { return isMultibandDisplayFlag; }
	bool isRawData() override { return isRawDataFlag; }
	bool isZerobase() override { return isZerobaseFlag; }
	// Rebuilds the thresholds.
	void onChannelListChange() override;

	// "accept-single-band": the band the listeners take (-1: every band).
	[[nodiscard]] virtual CErrorChain* attrAcceptSingleBand(CAttrValue& value); ZEM_HANDLER_LINE(attrAcceptSingleBand)
	// "freeze" ("source", "state"): a false state freezes the listeners.
	[[nodiscard]] virtual CErrorChain* onFreeze(CAttrMap& params); ZEM_HANDLER_LINE(onFreeze)
	// "group-change" of the group selector: ends a freeze and rebuilds the thresholds.
	[[nodiscard]] virtual CErrorChain* onGroupChange(); ZEM_HANDLER_LINE(onGroupChange)

	// The readout text: "-inf" below -222.1, else by "out-format" without a sign on zero.
	CString formatValue(double x) const;
	[[nodiscard]] CErrorChain* updateOutValueList();

	std::int32_t getAcceptSingleBand() const { return acceptSingleBand; }
	std::int32_t getActiveThresholdIndex() const { return activeThresholdIndex; }
	const CTreeMap<std::int32_t, double>& getThresholds() const { return thresholds; }
	double getSumPeak() const { return sumPeak; }
	double getSumValue() const { return sumValue; }

	// Whether a printf pattern holds exactly one floating conversion (flags, width, precision).
	static bool isOutFormat(const CString& format);

	bool isInvertedFlag = false;
	bool isMultibandDisplayFlag = false;
	bool isThresholdInverse = false;
	bool hasThresholdBridge = false;
	bool isZerobaseFlag = false;
	CTarget<CParamGroupSelector*> groupSelector;
	std::int32_t activeThresholdIndex = 0;
	CTreeMap<std::int32_t, double> thresholds;
	double sumPeak = -300.0;
	double sumValue = -300.0;
	CUIParam* corrFreqsParam = nullptr;
	CTarget<CObject*> freezeSource;
	bool isExportPeaks = false;
	bool isRawDataFlag = false;
	bool isSurroundCombo = false;
	bool isAlwaysShowAllChannelsAttr = false;
	CString outFormat;
	CTarget<CValueList*> outValueList;
	CUIParam* showAllChannelsParam = nullptr;
	CUIParam* thresholdParam = nullptr;
	CUIParam* thresholdEnabledParam = nullptr;
	CValueList* audioChannelsNames = nullptr;

private:
	// The surround weight of a channel; 0 leaves it out.
	double channelWeight(std::int32_t channel) const;
	// Sets "is-active" of the freeze source to 0.
	[[nodiscard]] CErrorChain* releaseFreezeSource();
	void setListenersFrozen(bool frozen);
	// The element the threshold parameters are read at.
	std::int32_t thresholdElement() const { return acceptSingleBand > 0 ? acceptSingleBand : 0; }
	bool isThresholdShared();
};

} // namespace zem

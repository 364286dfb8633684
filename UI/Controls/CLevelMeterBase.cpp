/*
 * Turns the data of the first listener into readout texts and per-channel thresholds. Setup runs
 * in two steps: init reads the attributes and checks the number pattern, then initChilds creates
 * the listeners and pushes the registered band parameter to them. After that, onMeterValue
 * refreshes the value list and both sums, while parameter, band and group changes lead to
 * onChannelListChange, which rebuilds the threshold map from the listener's channel groups.
 * Freezing acts on every listener and remembers a source object, which is switched off on a group
 * change or on detaching.
 */
#include "UI/Controls/CLevelMeterBase.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CStringList.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CValueListAudio.h"

#include <cmath>
#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CLevelMeterBase");

CLevelMeterBase::CLevelMeterBase() = default;

CLevelMeterBase::~CLevelMeterBase() = default;

bool CLevelMeterBase::isOutFormat(const CString& format)
{
	if (!CValueListAudio::isValueFormat(format))
		return false;
	// The check above allows no conversion at all; the readout needs its one number.
	const CString narrow = format.toNarrow();
	// A doubled percent sign is literal text, so it does not count as the number: "100%%" ends in
	// false, while "%% %.1f" skips the pair and returns true at the second conversion. Looking at
	// c[1] stays inside the string, as it is at worst the terminator.
	for (const char* c = narrow.c_str(); *c != '\0'; ++c)
	{
		if (*c != '%')
			continue;
		if (c[1] != '%')
			return true;
		// Together with the loop's own step this passes both signs; otherwise the second one would
		// be taken for the start of a conversion.
		++c;
	}
	return false;
}

CErrorChain* CLevelMeterBase::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	groupSelector.bind(this, CString(), CString(), nullptr, CString("group-selector"));
	groupSelector.setRequired(true);
	groupSelector.listenEvent(CString("group-change"), CString("group-change"));
	// Absent: every band, as the owner starts.
	acceptSingleBand = hasAttr("accept-single-band") ? getAttrInt("accept-single-band") : -1;
	isAlwaysShowAllChannelsAttr = getAttrBool("is-always-show-all-channels");
	isExportPeaks = getAttrBool("is-export-peaks");
	isInvertedFlag = getAttrBool("is-inverted");
	isMultibandDisplayFlag = getAttrBool("is-multiband-display");
	isRawDataFlag = getAttrBool("is-raw-data");
	isSurroundCombo = getAttrBool("is-surround-combo");
	hasThresholdBridge = !getAttrString("threshold-bridge").isEmpty();
	isThresholdInverse = getAttrBool("is-threshold-inverse");
	isZerobaseFlag = getAttrBool("is-zerobase");
	outFormat = getAttrString("out-format");
	// The pattern goes to snprintf with one double: anything else would read what is not there.
	if (!isOutFormat(outFormat))
		return ZEM_ERROR_OBJ(
			nullptr, getFullName(), "@zemstr_CLevelMeterBase_init_BadOutFormat Invalid out-format '%1'.", outFormat);
	// Starting value only: onUIParamChange can switch it later, but not when the attribute is set.
	alwaysShowAllChannels = isAlwaysShowAllChannelsAttr;
	outValueList.bind(this, CString(), CString(), nullptr, CString("out-value-list"));
	return nullptr;
}

CErrorChain* CLevelMeterBase::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = initListeners(*this))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (getAttrBool("use-channel-routing"))
		if (CErrorChain* error = findObjectByAttr(CString("audio-channels-names"), audioChannelsNames, false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	onChannelListChange();
	if (listeners.isEmpty())
		return ZEM_ERROR_OBJ(
			nullptr, getFullName(), "@zemstr_CLevelMeterBase_init_NoListeners At least one listener object is required.");
	// The parameter's element count is applied once by hand, because the listeners it sizes exist
	// only from initListeners on.
	if (corrFreqsParam != nullptr)
		return ZEM_PASS_UP_OBJ(onUIParamChange(corrFreqsParam, 0, 0), getFullName());
	return nullptr;
}

void CLevelMeterBase::detachFromParent()
{
	// Nothing can be returned from here, so a failure goes to the log and detaching continues.
	CErrorChain::logAndRelease(releaseFreezeSource());
	CView::detachFromParent();
}

CErrorChain* CLevelMeterBase::releaseFreezeSource()
{
	CObject* source = freezeSource.get();
	if (source == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(source->setAttrInt(CString("is-active"), 0, true), getFullName());
}

void CLevelMeterBase::setListenersFrozen(bool frozen)
{
	for (CLevelMeterListener* listener : listeners)
		listener->setFrozen(frozen);
}

void CLevelMeterBase::onRegisterUIParam(CUIParam* uiParam)
{
	const CString& name = uiParam->getShortName();
	if (name.equals("ui-param-corr-freqs"))
		corrFreqsParam = uiParam;
	else if (name.equals("ui-param-show-all-channels"))
		showAllChannelsParam = uiParam;
	else if (name.equals("ui-param-threshold"))
		thresholdParam = uiParam;
	else if (name.equals("ui-param-threshold-enabled"))
		thresholdEnabledParam = uiParam;
}

CErrorChain* CLevelMeterBase::onUIParamChange(CUIParam* uiParam, std::int32_t /*first*/, std::int32_t /*count*/)
{
	// Parameters that were never registered are null fields, so a null argument would match one of
	// them below and be dereferenced.
	if (uiParam == nullptr)
		return nullptr;
	if (uiParam == corrFreqsParam)
	{
		const std::int32_t n = uiParam->getElementCount(uiParam->getGroup());
		for (CLevelMeterListener* listener : listeners)
		{
			if (isMultibandDisplay())
				listener->setBandCount(n, true);
			else
				listener->setChannelCount(n);
		}
		onChannelListChange();
	}
	else if (uiParam == showAllChannelsParam)
	{
		if (!isAlwaysShowAllChannelsAttr)
			alwaysShowAllChannels = uiParam->getValue(0)[0] >= 0.5;
	}
	else if (uiParam == thresholdParam || uiParam == thresholdEnabledParam)
		onChannelListChange();
	return nullptr;
}

double CLevelMeterBase::channelWeight(std::int32_t channel) const
{
	// Names are compared in lower case. A channel without a name, or any channel when the surround
	// option is off, counts with weight 1.
	if (!isSurroundCombo || audioChannelsNames == nullptr)
		return 1.0;
	const CStringList& names = audioChannelsNames->getValues();
	if (channel >= names.count())
		return 1.0;
	const CString name = names[channel]->toLower();
	if (name.equals("lfe"))
		return 0.0;
	if (name.equals("ls") || name.equals("rs"))
		return 1.41;
	return 1.0;
}

CErrorChain* CLevelMeterBase::onMeterValue()
{
	if (CErrorChain* error = updateOutValueList())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (listeners.isEmpty())
		return nullptr;
	CLevelMeterListener* first = listeners[0];
	double peakSum = 0.0;
	double levelSum = 0.0;
	std::int32_t used = 0;
	for (std::int32_t j = 0; j < first->getChannelCount(); ++j)
	{
		const double weight = channelWeight(j);
		if (weight == 0.0)
			continue;
		double peak = 0.0;
		double level = 0.0;
		if (!first->combineChannel(j, peak, level))
			continue;
		// The first usable channel seeds the peak. Were the minimum started from 0.0, peaks of 0.5
		// and 0.2 would give 0.0 instead of 0.2.
		if (used == 0)
			peakSum = peak;
		else if (comboModePeak == kComboMin)
			peakSum = peak < peakSum ? peak : peakSum;
		else
			peakSum = peak > peakSum ? peak : peakSum;
		// In RMS mode the weight scales the power, and the root is taken after averaging: levels
		// 0.6 and 0.8 at weight 1 give (0.36 + 0.64) / 2 = 0.5, then about 0.707. In other modes
		// the weight only decides whether the channel takes part, and the result is the plain
		// mean.
		levelSum += comboMode == kComboRms ? level * level * weight : level;
		++used;
	}
	// Without a usable channel there is nothing to divide by; both sums stay 0.0 and are still
	// published below.
	if (used > 0)
	{
		levelSum /= used;
		if (comboMode == kComboRms)
			levelSum = std::sqrt(levelSum);
	}
	const bool raw = isRawData();
	sumPeak = raw ? peakSum : CLevelMeterListener::toDecibels(peakSum);
	sumValue = raw ? levelSum : CLevelMeterListener::toDecibels(levelSum);
	if (CErrorChain* error = setAttr(CString("sum-peak"), formatValue(sumPeak), true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setAttr(CString("sum-value"), formatValue(sumValue), true), getFullName());
}

CString CLevelMeterBase::formatValue(double x) const
{
	// NaN needs its own test, since it compares false with any limit.
	if (x < -222.1 || std::isnan(x))
		return CString("-inf");
	char text[32];
	const CString narrow = outFormat.toNarrow();
	// The pattern was checked in init: one floating conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	const int written = std::snprintf(text, sizeof text, narrow.c_str(), x);
#pragma GCC diagnostic pop
	if (written < 0)
		return CString();
	// A small negative value can round to zero: -0.04 with "%.1f" prints "-0.0" and becomes "0.0".
	// "-0.1" keeps its sign because the 1 ends the scan.
	if (text[0] == '-')
	{
		bool onlyZeros = true;
		for (const char* c = text + 1; *c != '\0' && onlyZeros; ++c)
			onlyZeros = *c == '0' || *c == '.';
		if (onlyZeros)
			return CString(text + 1);
	}
	return CString(text);
}

CErrorChain* CLevelMeterBase::updateOutValueList()
{
	CValueList* list = outValueList.get();
	if (list == nullptr || listeners.isEmpty())
		return nullptr;
	CLevelMeterListener* first = listeners[0];
	CStringList texts;
	for (std::int32_t i = 0; i < first->getChannelCount(); ++i)
	{
		double value = 0.0;
		// A channel without a value borrows that of the first other channel in its group that has
		// data. With groups 0, 0, 1 and data only on channel 1, channel 0 shows channel 1's value
		// and channel 2 an empty text. Empty texts are added rather than skipped so that list
		// positions stay equal to channel numbers.
		if (!first->getChannelValue(i, isExportPeaks, value))
		{
			if (i >= first->groupPerChannel.count())
			{
				texts.add("");
				continue;
			}
			std::int32_t other = -1;
			const std::int32_t group = first->groupPerChannel[i];
			for (std::int32_t j = 0; j < first->groupPerChannel.count() && other < 0; ++j)
				if (j != i && first->groupPerChannel[j] == group && j < first->getChannelCount() && first->channelHasData[j])
					other = j;
			if (other < 0)
			{
				texts.add("");
				continue;
			}
			first->getChannelValue(other, isExportPeaks, value);
		}
		texts.add(formatValue(value));
	}
	return ZEM_PASS_UP_OBJ(list->setValues(texts), getFullName());
}

bool CLevelMeterBase::isThresholdShared()
{
	// Dereferences thresholdParam unchecked; onChannelListChange calls this only after its own
	// null test.
	CParamBridge* bridge = thresholdParam->getBridge();
	return bridge != nullptr && thresholdParam->checkActivity() && bridge->isSingleGroup();
}

void CLevelMeterBase::onChannelListChange()
{
	if (!hasThresholdBridge || listeners.isEmpty() || thresholdParam == nullptr)
		return;
	// Clearing and invalidating come before the enabled test, so switching the threshold off
	// leaves an empty map and requests a redraw.
	thresholds.clear();
	invalidate();
	if (thresholdEnabledParam != nullptr && thresholdEnabledParam->getValue(thresholdElement())[0] < 0.5)
		return;
	activeThresholdIndex = 0;
	CParamGroupSelector* selector = groupSelector.get();
	const std::int32_t selected = selector != nullptr ? selector->getGroupIndex() : -1;
	const bool shared = isThresholdShared();
	std::int32_t k = 0;
	// The map is keyed by a running count of channels that have a group, not by channel number.
	// Groups 2, -1, 5 give keys 0 and 1, and with group 5 selected the active index is 1. If
	// several channels belong to the selected group, the last one wins; a shared threshold keeps
	// index 0.
	for (const std::int32_t group : listeners[0]->groupPerChannel)
	{
		if (group == -1)
			continue;
		CString text;
		thresholdParam->getValueText(thresholdElement(), text, 0, group);
		bool ok = false;
		double value = text.toDouble(&ok, 0.0);
		if (!ok)
			value = 0.0;
		thresholds[k] = isThresholdInverse ? -value : value;
		if (group == selected && !shared)
			activeThresholdIndex = k;
		++k;
	}
}

CErrorChain* CLevelMeterBase::attrAcceptSingleBand(CAttrValue& value)
{
	bool ok = false;
	const std::int32_t band = value.getInt(&ok);
	// An unreadable value selects band 0, unlike a missing attribute in init, which gives -1. The
	// thresholds are rebuilt because the band decides which parameter element they are read from.
	acceptSingleBand = ok ? band : 0;
	onChannelListChange();
	return nullptr;
}

CErrorChain* CLevelMeterBase::onFreeze(CAttrMap& params)
{
	CAttrValue* source = params.findValueCStr("source");
	bool sourceOk = false;
	const CString path = source != nullptr ? source->getString(&sourceOk) : CString();
	freezeSource.bind(this, sourceOk ? path : CString(), CString(), nullptr, CString());
	CAttrValue* state = params.findValueCStr("state");
	bool stateOk = false;
	const bool stateValue = state != nullptr ? state->getBool(&stateOk) : false;
	// Only a readable true state unfreezes; a missing or unreadable one counts as false and
	// freezes. The source bound above is kept for releaseFreezeSource.
	setListenersFrozen(!(stateOk && stateValue));
	return nullptr;
}

CErrorChain* CLevelMeterBase::onGroupChange()
{
	// If the source cannot be switched off, the method ends here, with the listeners' freeze state
	// and the thresholds unchanged by it.
	if (CErrorChain* error = releaseFreezeSource())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	setListenersFrozen(false);
	onChannelListChange();
	return nullptr;
}

} // namespace zem

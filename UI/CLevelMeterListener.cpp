/*
 * Turns the packets of one stream into a table of peak and level per channel and band, and reports
 * the combined results to the owner. A packet passes the filters of onVizData, gets its row from
 * displayChannel and is written by storePacket, which recombines first that channel, then the
 * changed bands. The has-data flags decide which cells count, so going stale or resetting mostly
 * means clearing flags. Registration at the hub happens in init, but the owner's index comes later
 * through linkToOwner; while it is -1, band, channel level and meter value reports are held back.
 */
#include "UI/CLevelMeterListener.h"

#include "Audio/CAudioVizDataMeter.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Platform/CMainLoop.h"
#include "Platform/CPlatformSystem.h"
#include "UI/CLevelMeterListenerOwner.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CValueList.h"
#include "UI/CVizExchange.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/CLevelMeterListener");

namespace {

const char* const kUpdateTimerEvent = "update-timer";

// A level the audio side could not measure counts as silence instead of poisoning every sum.
double finiteOrZero(double x)
{
	return std::isfinite(x) ? x : 0.0;
}

// Grows a per-band array to at least n entries; new entries are 0.0.
void growBands(CArray<double>& bands, std::int32_t n)
{
	const int old = bands.count();
	if (n <= old)
		return;
	// The arrays only grow here, and the new cells are written explicitly, so a band skipped by
	// the packets reads as 0.0.
	bands.setCount(n);
	for (int b = old; b < n; ++b)
		bands[b] = 0.0;
}

} // namespace

CLevelMeterListener::CLevelMeterListener() = default;

CLevelMeterListener::~CLevelMeterListener() = default;

double CLevelMeterListener::toDecibels(double x)
{
	// The factor is 20 / ln 10, which turns the natural logarithm into 20 · log10; 0.5 gives about
	// -6.02 dB. The small addend keeps the logarithm finite at zero.
	return 8.685889638065037 * std::log(std::fabs(x) + 1e-15);
}

double CLevelMeterListener::nowSeconds()
{
	if (CMainLoop* loop = CMainLoop::main())
		return static_cast<double>(loop->clock().nowNs()) * 1e-9;
	return static_cast<double>(CPlatformSystem::rawMonotonicNs()) * 1e-9;
}

CErrorChain* CLevelMeterListener::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Later methods mostly use owner without a null check, so init must stop when this lookup
	// reports an error.
	if (CErrorChain* error = findObjectChecked(CString("^"), owner))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	groupSelector.bind(this, CString(), CString(), nullptr, CString("group-selector"));
	groupSelector.setRequired(true);
	floorValue = 0.0;
	isBandCountFixed = false;
	isIgnoreAllChannelMeters = getAttrBool("is-ignore-all-channel-meters");
	isRawMode = getAttrBool("is-raw-mode");
	initBandCount = std::clamp(getAttrInt("init-band-count"), 0, kMaxCount);
	vizName = getAttrString("viz-name");
	if (vizName.isEmpty())
		return ZEM_ERROR_OBJ(
			nullptr, getFullName(), "@zemstr_CLevelMeterListener_init_NoVizName Visual object name is not defined.");
	vizExchange.bind(this, CString("ui.viz-exchange"), CString(), nullptr, CString());
	vizExchange.setRequired(true);
	// detachFromParent unregisters with the same vizName, so the name must not change in between.
	if (CVizExchange* hub = vizExchange.get())
		hub->addListener(this, vizName, -1, -1, -1);
	inactiveTimeout = getAttrDouble("inactive-timeout");
	// Written as a negation so that NaN also ends here. Without the timer nothing goes stale by
	// age, and intervalTimer stays null; the hub's reset still works.
	if (!(inactiveTimeout > 0.01))
		return nullptr;
	CAttrMap timerAttrs;
	timerAttrs.findOrInsertCStr("interval")->value.setDouble(inactiveTimeout);
	if (CErrorChain* error = createChild(
			intervalTimer, getAttrString("interval-timer-tag"), CString(kUpdateTimerEvent), false, &timerAttrs))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Ages are tested only on a tick, so a band can outlive the timeout until the next tick comes.
	listenObject(intervalTimer->getFullName(), CString("tick"), CString(kUpdateTimerEvent));
	return nullptr;
}

CErrorChain* CLevelMeterListener::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString changeEvent("group-per-channel-list-update");
	groupPerChannelValues.bind(this, CString(".group-per-channel-values"), changeEvent, nullptr, CString());
	groupPerChannelValues.listenEvent(CString("values-changed"), changeEvent);
	return nullptr;
}

void CLevelMeterListener::detachFromParent()
{
	if (CVizExchange* hub = vizExchange.get())
		hub->removeListener(this, vizName);
	CObject::detachFromParent();
}

void CLevelMeterListener::linkToOwner(std::int32_t index, CValueList* channelsList, CValueList* inChannelLabels)
{
	// From here on the reports to the owner are open, so the index must be set before the reset
	// below.
	ownerIndex = index;
	const CString update("audio-channels-list-update");
	if (channelsList != nullptr)
	{
		audioChannelsList = channelsList;
		listenObject(channelsList->getFullName(), CString("values-changed"), update);
	}
	if (inChannelLabels != nullptr)
	{
		audioInChannelLabels = inChannelLabels;
		listenObject(inChannelLabels->getFullName(), CString("values-changed"), update);
	}
	// The reset gives the arrays their first size, channels from the list and bands from
	// initBandCount. With none of these, the arrays wait for packets to size them.
	if (audioChannelsList != nullptr || audioInChannelLabels != nullptr || initBandCount > 0)
		onVizTimeout();
}

std::int32_t CLevelMeterListener::selectedGroup()
{
	CParamGroupSelector* selector = groupSelector.get();
	return selector != nullptr ? selector->getGroupIndex() : -1;
}

// Without a list the packet channel is the row itself. With a list, the row is the position of the
// channel's code: for the codes "3", "1", channel 2 goes to row 0, channel 0 to row 1, and channel
// 1 is dropped. If a code occurs twice, the first row wins.
std::int32_t CLevelMeterListener::displayChannel(std::int32_t channel)
{
	if (audioChannelsList == nullptr)
	{
		if (channel >= kMaxCount)
			return -1;
		// The maximum keeps a packet for a low channel from shrinking the rows already in use.
		setChannelCount(std::max(getChannelCount(), channel + 1));
		return channel;
	}
	const CStringList& codes = audioChannelsList->getValues();
	setChannelCount(std::min(codes.count(), kMaxCount));
	// One character, "1" for channel 0; the cap keeps it narrow.
	const char code[2] = {static_cast<char>(49 + channel), '\0'};
	for (int i = 0; i < getChannelCount(); ++i)
		if (codes[i]->equals(code))
			return i;
	return -1;
}

void CLevelMeterListener::onVizData(const CString& streamName, CAudioVizData* packet)
{
	if (isFrozen || packet == nullptr || !streamName.equals(vizName) || packet->type != CAudioVizData::kMeter)
		return;
	auto* meter = static_cast<CAudioVizDataMeter*>(packet);
	// Packets of another group pass only when the owner shows all channels and this listener does
	// not opt out. onGroupPerChannelListUpdate uses the same condition, so keep the two in step.
	if (meter->group != selectedGroup() && (isIgnoreAllChannelMeters || !owner->isAlwaysShowAllChannels()))
		return;
	std::int32_t band = meter->element;
	if (owner->acceptSingleBand >= 0)
	{
		if (band != owner->acceptSingleBand)
			return;
		// The accepted band is stored as band 0: with acceptSingleBand 3, band 3 fills cell 0 and
		// the others are dropped.
		band = 0;
	}
	if (meter->channel < 0 || band < 0 || band >= kMaxCount)
		return;
	// Comes after all other filters because it may resize the channel arrays and notify the owner;
	// a rejected packet must not do that.
	const std::int32_t channel = displayChannel(meter->channel);
	if (channel < 0)
		return;
	storePacket(channel, band, meter->time, finiteOrZero(meter->level), finiteOrZero(meter->peak));
}

void CLevelMeterListener::storePacket(std::int32_t channel, std::int32_t band, double time, double level, double peak)
{
	if (isRawMode)
	{
		// Raw mode leaves the table and its flags untouched and calls neither onChannelLevel nor
		// onMeterValue for a packet.
		owner->onRawBandData(ownerIndex, channel, time, level, peak);
		return;
	}
	if (band >= getBandCount())
	{
		// With a fixed count a higher band is dropped; otherwise band 5 grows the count to 6.
		if (isBandCountFixed)
			return;
		setBandCount(band + 1, false);
	}
	// Rows grow on demand and may be shorter than the band count, which the combine methods allow
	// for. Peaks and levels must grow together, since only the length of the peaks is checked
	// there.
	growBands(*channelBandPeaks[channel], band + 1);
	growBands(*channelBandLevels[channel], band + 1);
	// Ages are measured on this clock and not on the packet's time, because onUpdateTimer compares
	// against nowSeconds too.
	const double now = nowSeconds();
	(*channelBandPeaks[channel])[band] = peak;
	(*channelBandLevels[channel])[band] = level;
	markBandChanged(band);
	// Both flags must be set before combineChannel, which ignores channels and bands without data.
	channelHasData[channel] = true;
	bandHasData[band] = true;
	channelTime[channel] = now;
	bandTime[band] = now;
	double channelPeakValue = 0.0;
	double channelLevelValue = 0.0;
	if (combineChannel(channel, channelPeakValue, channelLevelValue))
	{
		const bool raw = owner->isRawData();
		channelPeak[channel] = raw ? channelPeakValue : toDecibels(channelPeakValue);
		channelLevel[channel] = raw ? channelLevelValue : toDecibels(channelLevelValue);
		if (ownerIndex >= 0)
			owner->onChannelLevel(ownerIndex, channel, time);
	}
	if (ownerIndex < 0)
		return;
	updateChangedBands(time);
	reportMeterValue();
}

void CLevelMeterListener::reportMeterValue()
{
	// The callers return nothing, so an error is logged and released here. onUpdateTimer can
	// return one and therefore calls the owner directly.
	CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(owner->onMeterValue(), getFullName()));
}

bool CLevelMeterListener::combineValues(const CArray<double>& values, double& out, std::int32_t mode) const
{
	return CLevelMeterListenerOwner::combine(values.items(), values.count(), mode, floorValue, out);
}

// Combines one row over the bands that have data. Peaks 0.4 and 0.6 with "max" give 0.6, while
// levels 0.2 and 0.3 with "sum" give 0.5. The band flags are shared by all channels, so a cell
// inside the row that this channel never received counts as 0.0. Without data both results are
// floorValue.
bool CLevelMeterListener::combineChannel(std::int32_t channel, double& peak, double& level)
{
	peak = floorValue;
	level = floorValue;
	if (channel < 0 || channel >= channelHasData.count() || !channelHasData[channel])
		return false;
	const CArray<double>& peaks = *channelBandPeaks[channel];
	const CArray<double>& levels = *channelBandLevels[channel];
	CArray<double> peakValues;
	CArray<double> levelValues;
	const int bands = std::min(peaks.count(), bandHasData.count());
	for (int b = 0; b < bands; ++b)
	{
		if (!bandHasData[b])
			continue;
		peakValues.add(peaks[b]);
		levelValues.add(levels[b]);
	}
	if (!combineValues(peakValues, peak, owner->comboModePeak))
		return false;
	return combineValues(levelValues, level, owner->comboMode);
}

bool CLevelMeterListener::combineBand(std::int32_t band, double& peak, double& level)
{
	peak = floorValue;
	level = floorValue;
	if (band < 0 || band >= bandHasData.count() || !bandHasData[band])
		return false;
	CArray<double> peakValues;
	CArray<double> levelValues;
	for (int c = 0; c < getChannelCount(); ++c)
	{
		// A row too short for this band has no cell to read and is left out instead of counting as
		// zero.
		if (!channelHasData[c] || channelBandPeaks[c]->count() <= band)
			continue;
		peakValues.add((*channelBandPeaks[c])[band]);
		levelValues.add((*channelBandLevels[c])[band]);
	}
	if (!combineValues(peakValues, peak, owner->comboModePeak))
		return false;
	return combineValues(levelValues, level, owner->comboMode);
}

void CLevelMeterListener::markBandChanged(std::int32_t band)
{
	if (band >= bandChanged.count())
	{
		const int old = bandChanged.count();
		bandChanged.setCount(band + 1);
		for (int b = old; b <= band; ++b)
			bandChanged[b] = true;
	}
	bandChanged[band] = true;
}

void CLevelMeterListener::updateChangedBands(double time)
{
	for (int b = 0; b < getBandCount(); ++b)
	{
		double peak = 0.0;
		double level = 0.0;
		// A changed band that has no data yet keeps its flag, so it is reported once data arrives.
		if (!bandChanged[b] || !combineBand(b, peak, level))
			continue;
		// Band values stay in the unit of the packets; only channel values are converted to
		// decibels, in storePacket.
		bandPeak[b] = peak;
		bandLevel[b] = level;
		bandChanged[b] = false;
		if (ownerIndex >= 0)
			owner->onBandLevel(ownerIndex, b, time);
	}
}

bool CLevelMeterListener::setChannelCount(std::int32_t n)
{
	n = std::clamp(n, 0, kMaxCount);
	const std::int32_t old = getChannelCount();
	if (n == old)
		return false;
	// These arrays share one length, and getChannelCount reads just one of them, so a new
	// per-channel array must be resized here as well.
	channelHasData.setCount(n);
	channelTime.setCount(n);
	channelPeak.setCount(n);
	channelLevel.setCount(n);
	channelBandPeaks.resize(n);
	channelBandLevels.resize(n);
	const double floorDecibels = toDecibels(floorValue);
	for (int c = old; c < n; ++c)
	{
		channelHasData[c] = false;
		channelTime[c] = 0.0;
		channelPeak[c] = floorDecibels;
		channelLevel[c] = floorDecibels;
		channelBandPeaks[c]->clear();
		channelBandLevels[c]->clear();
	}
	if (owner != nullptr)
	{
		// The owner is told last, when every array already has its new size, because its callback
		// may read them.
		owner->isLayoutDirty = true;
		owner->onChannelCountChange(ownerIndex);
	}
	return true;
}

void CLevelMeterListener::setBandCount(std::int32_t n, bool fix)
{
	n = std::clamp(n, 0, kMaxCount);
	const std::int32_t old = getBandCount();
	bandHasData.setCount(n);
	bandTime.setCount(n);
	bandLevel.setCount(n);
	bandPeak.setCount(n);
	for (int b = old; b < n; ++b)
	{
		bandHasData[b] = false;
		bandTime[b] = 0.0;
		bandLevel[b] = floorValue;
		bandPeak[b] = floorValue;
	}
	// updateChangedBands indexes this array up to the band count, so it must not be shorter. New
	// bands start as changed.
	if (bandChanged.count() < n)
	{
		const int changedOld = bandChanged.count();
		bandChanged.setCount(n);
		for (int b = changedOld; b < n; ++b)
			bandChanged[b] = true;
	}
	else
		bandChanged.setCount(n);
	if (fix)
	{
		// A reset lifts the fix but sizes the bands from initBandCount, so the count survives it:
		// fixed at 8, there are still 8 bands afterwards, though packets may add more.
		initBandCount = n;
		isBandCountFixed = true;
	}
	if (owner != nullptr)
		owner->isLayoutDirty = true;
}

void CLevelMeterListener::resetBandLevels()
{
	for (int b = 0; b < getBandCount(); ++b)
	{
		bandLevel[b] = floorValue;
		bandPeak[b] = floorValue;
		bandChanged[b] = false;
		bandHasData[b] = false;
	}
	for (int c = 0; c < getChannelCount(); ++c)
	{
		// Emptied rather than zeroed, so combineBand skips the row until a packet fills it again.
		channelBandPeaks[c]->clear();
		channelBandLevels[c]->clear();
	}
}

void CLevelMeterListener::onVizTimeout()
{
	if (isFrozen)
		return;
	isBandCountFixed = false;
	// Flags go first, so an owner called back from setChannelCount finds no channel marked as
	// having data.
	std::fill(bandHasData.begin(), bandHasData.end(), false);
	std::fill(channelHasData.begin(), channelHasData.end(), false);
	if (audioChannelsList != nullptr)
		setChannelCount(audioChannelsList->getValues().count());
	setBandCount(initBandCount, false);
	resetBandLevels();
	if (ownerIndex < 0)
		return;
	if (isRawMode)
	{
		owner->onRawBandData(ownerIndex, -1, 0.0, 0.0, 0.0);
		return;
	}
	owner->onChannelLevel(ownerIndex, -1, 0.0);
	owner->onBandLevel(ownerIndex, -1, -1.0);
	reportMeterValue();
}

CErrorChain* CLevelMeterListener::onUpdateTimer()
{
	if (inactiveTimeout < 0.01)
		return nullptr;
	CVizExchange* hub = vizExchange.get();
	if (hub == nullptr || !hub->getIsActive())
		return nullptr;
	const double now = nowSeconds();
	bool anyFresh = false;
	bool anyCleared = false;
	for (int b = 0; b < getBandCount(); ++b)
	{
		if (!bandHasData[b])
			continue;
		// With a timeout of 2 s, a band last fed at 10.0 is cleared on a tick at 12.0, while one
		// fed at 11.5 stays. Nothing is reported until no fresh band is left.
		if (now - bandTime[b] >= inactiveTimeout)
		{
			bandHasData[b] = false;
			anyCleared = true;
		}
		else
			anyFresh = true;
	}
	if (!anyFresh && anyCleared && ownerIndex >= 0)
	{
		owner->onBandLevel(ownerIndex, -1, -1.0);
		// The channels are left for the next tick. No band has data then, so the check falls
		// through to them and ends in a full reset.
		return ZEM_PASS_UP_OBJ(owner->onMeterValue(), getFullName());
	}
	anyFresh = false;
	anyCleared = false;
	for (int c = 0; c < getChannelCount(); ++c)
	{
		if (!channelHasData[c])
			continue;
		if (now - channelTime[c] >= inactiveTimeout)
		{
			channelHasData[c] = false;
			anyCleared = true;
		}
		else
			anyFresh = true;
	}
	if (!anyFresh && anyCleared)
		onVizTimeout();
	return nullptr;
}

CErrorChain* CLevelMeterListener::onAudioChannelsListUpdate()
{
	onVizTimeout();
	return nullptr;
}

CErrorChain* CLevelMeterListener::onGroupPerChannelListUpdate()
{
	CValueList* list = groupPerChannelValues.get();
	if (list == nullptr)
		return nullptr;
	groupPerChannel.clear();
	for (const CString* value : list->getValues())
	{
		const std::int32_t group = value->toInt(-1);
		if (group >= 0)
			groupPerChannel.add(group);
	}
	owner->onChannelListChange();
	if (!isIgnoreAllChannelMeters && owner->isAlwaysShowAllChannels())
		return nullptr;
	const std::int32_t group = selectedGroup();
	bool anyExcluded = false;
	for (int l = 0; l < groupPerChannel.count(); ++l)
	{
		// With groups 0, 0, 1, 1 and group 0 selected, rows 2 and 3 lose their data flag.
		if (groupPerChannel[l] == group)
			continue;
		anyExcluded = true;
		if (l < channelHasData.count())
			channelHasData[l] = false;
	}
	if (anyExcluded && ownerIndex >= 0)
		owner->onBandLevel(ownerIndex, -1, 0.0);
	return nullptr;
}

bool CLevelMeterListener::getChannelValue(std::int32_t channel, bool usePeak, double& out) const
{
	if (channel < 0 || channel >= getChannelCount())
	{
		out = toDecibels(floorValue);
		return false;
	}
	// The last stored number is returned even after the channel was cleared, so callers must look
	// at the result.
	out = usePeak ? channelPeak[channel] : channelLevel[channel];
	return channelHasData[channel];
}

void CLevelMeterListener::setFrozen(bool frozen)
{
	if (frozen == isFrozen)
		return;
	// Must change before the reset, which does nothing while frozen.
	isFrozen = frozen;
	if (!frozen)
		onVizTimeout();
}

} // namespace zem

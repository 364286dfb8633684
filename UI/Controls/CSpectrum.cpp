/*
 * Draws an audio spectrum as a line with an optional fill under it. Packets reach onVizData, which
 * filters them and stores one per channel in the curve object; a static spectrum ignores that path
 * and exposes its first packet through getStaticPacket instead. Data, range and parameter changes
 * mostly just mark the curve dirty and ask for a repaint. prepareDraw then rebuilds the points at
 * most once, however many changes came in, and sets up the pixel operations that draw applies.
 * Freezing drops incoming packets and postpones timeouts until the spectrum is released.
 */
#include "UI/Controls/CSpectrum.h"

#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "UI/CColorSlotTable.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynamicPalette.h"
#include "UI/CMinMax.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CButton.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSpectrum");

namespace {

const char* const kSpectrumUpdateTimer = "update-timer";
// Relative tolerance for comparing doubles; it is scaled by the operands' size before use.
constexpr double kSpectrumEpsilon = 2.2204461e-16;

// Pairs an attribute that holds a bridge with the short name of the parameter child made for it.
// onRegisterUIParam recognises the children by these same names, so a name changed here must
// change there too.
struct CBridgeChild
{
	const char* bridgeAttr;
	const char* childName;
};

// The order in which the bridge children are made; the first uses the tag of "ui-param-tag".
constexpr CBridgeChild kBridgeChildren[] = {
	{"slope-bridge", "ui-param-slope"},
	{"smoothing-bridge", "ui-param-smoothing"},
	{"offset-bridge", "ui-param-offset"},
	{"align0db-bridge", "ui-param-align0db"},
	{"antialias-bridge", "ui-param-antialias"},
};

// The parameter must not be null; both callers check that first.
double spectrumParamValue(CUIParam* param)
{
	return param->getValue(0)[0];
}

} // namespace

// The curve is owned by this object: made here with zemNew and released in the destructor with the
// matching zemDelete.
CSpectrum::CSpectrum() : curve(zemNew<CSpectrumCurve>()) {}

CSpectrum::~CSpectrum()
{
	if (curve != nullptr)
		zemDelete(curve);
}

// Reads the attributes, then sets up what depends on them. A live spectrum needs a visual object
// name and joins the exchange; a static one must have no name and gets neither listener nor timer.
CErrorChain* CSpectrum::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isImported = getAttrBool("is-imported");
	isSecondary = getAttrBool("is-secondary");
	isStatic = getAttrBool("is-static");
	// Starts as true, so an imported spectrum ignores the filled-display parameter until
	// attrIsImportSpectrumFilling says otherwise.
	isImportFilling = true;
	isStaticFilled = false;
	isGeometryChanged = true;
	isCurveDirty = true;
	preparedOpCount = 0;
	colorSwatch.bind(this, CString(), CString(), nullptr, CString("color-swatch"));
	colorSwatch.setRequired(true);
	groupSelector.bind(this, CString(), CString(), nullptr, CString("group-selector"));
	groupSelector.setRequired(true);
	groupSelector.listenEvent(CString("group-change"), CString("group-change"));
	vizName = getAttrString("viz-name");
	if (isStatic && !vizName.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CSpectrum_init_StaticVizName Visual object name is defined for static spectrum.");
	if (!isStatic && vizName.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CSpectrum_init_NoVizName Visual object name is not defined.");
	// With -1, packets are chosen by channel group and channel list; with another value, by their
	// export slot. It is read before addListener, which passes it on.
	exportSlot = getAttrInt("export-slot");
	const std::int32_t exportGroup = getAttrInt("export-group");
	if (!isStatic)
	{
		hub.bind(this, CString("ui.viz-exchange"), CString(), nullptr, CString());
		hub.setRequired(true);
		if (CVizExchange* exchange = hub.get())
		{
			exchange->addListener(this, vizName, exportSlot, exportGroup, -1);
			// Remembers that removeListener is due; detachFromParent relies on it.
			isListening = true;
		}
		inactiveTimeout = getAttrDouble("inactive-timeout");
		// Without a timeout above 0.01 no timer is made, and channels keep their last data until
		// something else clears them.
		if (inactiveTimeout > 0.01)
		{
			CAttrMap timerAttrs;
			// The timer's interval is the timeout itself, so a silent channel is noticed at the
			// first tick after its age exceeds the timeout, not at the exact moment.
			timerAttrs.findOrInsertCStr("interval")->value.setDouble(inactiveTimeout);
			if (CErrorChain* error = createChild(
					updateTimer, getAttrString("interval-timer-tag"), CString(kSpectrumUpdateTimer), false, &timerAttrs))
				return ZEM_PASS_UP_OBJ(error, getFullName());
			listenObject(updateTimer->getFullName(), CString("tick"), CString(kSpectrumUpdateTimer));
		}
	}
	if (CErrorChain* error = createBridgeChildren())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

// Makes one parameter child for each bridge attribute that is set; a parameter without a bridge
// keeps the curve's own setting.
CErrorChain* CSpectrum::createBridgeChildren()
{
	const CString& selector = getAttrString("group-selector-base");
	bool isFirst = true;
	for (const CBridgeChild& child : kBridgeChildren)
	{
		const CString& bridge = getAttrString(child.bridgeAttr);
		const CString tag = isFirst ? getAttrString("ui-param-tag") : CString("ui:ui-param");
		// Cleared before the empty check, so the tag from "ui-param-tag" belongs to the slope
		// child alone. With no slope bridge, the smoothing child still gets "ui:ui-param".
		isFirst = false;
		if (bridge.isEmpty())
			continue;
		CAttrMap attrs;
		attrs.findOrInsertCStr("bridge")->value.setFromString(bridge);
		attrs.findOrInsertCStr("group-selector")->value.setFromString(selector);
		CObject* made = nullptr;
		if (CErrorChain* error = createChild(made, tag, CString(child.childName), false, &attrs))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

// Binds the lists and ranges this view follows, then calls the list handlers once by hand, because
// a change event reports later changes and not the content already there.
CErrorChain* CSpectrum::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	lookUpSpectrumColor();
	CDynamicPalette* colours = palette();
	fillOpacityColor = colours != nullptr ? colours->findColor(CString("SpectrumFillOpacity"), 0.0) : nullptr;
	secondaryOpacityColor = colours != nullptr ? colours->findColor(CString("SpectrumSecondaryOpacity"), 0.0) : nullptr;
	const CString valuesChanged("values-changed");
	channelList.bind(this, CString(".audio-channel-list"), CString(), nullptr, CString());
	channelList.listenEvent(valuesChanged, CString("audio-channel-list-update"));
	channelNamesList.bind(this, CString(".audio-channel-names"), CString(), nullptr, CString());
	channelNamesList.listenEvent(valuesChanged, CString("audio-channel-names-update"));
	groupNameList.bind(this, CString(".audio-group-name"), CString(), nullptr, CString());
	groupNameList.listenEvent(valuesChanged, CString("audio-group-name-update"));
	levelRange.bind(this, CString(), CString(), nullptr, CString("min-max"));
	levelRange.listenEvent(CString("min-max-update"), CString("min-max-update"));
	frequencyRange.bind(this, CString(), CString(), nullptr, CString("min-max-freq"));
	frequencyRange.listenEvent(CString("min-max-update"), CString("min-max-freq-update"));
	if (CErrorChain* error = onAudioChannelListUpdate())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = onAudioChannelNamesUpdate())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = onAudioGroupNameUpdate())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	onVizTimeout();
	// Builds the curve at once, so it is in step before the first drawing. The dirty flag stays
	// set, and prepareDraw builds it again.
	updateCurve();
	return nullptr;
}

// Switches off the freeze button and leaves the exchange before the base class detaches the view.
// The method has no way to return an error, so a failure at the button is logged and the detaching
// goes on.
void CSpectrum::detachFromParent()
{
	CErrorChain::logAndRelease(deactivateFreezeSource());
	if (isListening)
	{
		if (CVizExchange* exchange = hub.get())
			exchange->removeListener(this, vizName);
		isListening = false;
	}
	CView::detachFromParent();
}

// Null when the view has no colour slots; callers must check.
CDynamicPalette* CSpectrum::palette() const
{
	return colorSlots != nullptr ? colorSlots->effectivePalette() : nullptr;
}

// Resolves the colour in two steps: the swatch turns "color-index" into a palette name, and the
// palette turns that name into the colour. Without a palette the colour is null.
void CSpectrum::lookUpSpectrumColor()
{
	CString name;
	if (CColorSwatch* swatch = colorSwatch.get())
		if (const CString* found = swatch->colorNames.findValue(getAttrInt("color-index")))
			name = *found;
	CDynamicPalette* colours = palette();
	spectrumColor = colours != nullptr ? colours->findColor(name, 0.0) : nullptr;
}

// Checks the upper bound only, so the index must not be negative. A channel beyond the present
// count simply has no data.
bool CSpectrum::channelHasData(std::int32_t c) const
{
	return c < curve->hasData.count() && curve->hasData[c];
}

// Keeps packets, hasData and channelTimes at the same length, since the other methods use one
// index for all three. Channels that remain keep their data. Growing from 2 to 4 marks channels 2
// and 3 as empty with time 0; a negative count is taken as 0.
void CSpectrum::resizeChannels(std::int32_t n)
{
	n = std::max(n, 0);
	if (curve->packets.count() == n && curve->hasData.count() == n && channelTimes.count() == n)
		return;
	const std::int32_t old = channelTimes.count();
	channelTimes.setCount(n);
	curve->hasData.setCount(n);
	for (std::int32_t c = old; c < n; ++c)
	{
		channelTimes[c] = 0.0;
		curve->hasData[c] = false;
	}
	while (curve->packets.count() > n)
		curve->packets.removeAt(curve->packets.count() - 1);
	while (curve->packets.count() < n)
		curve->packets.addNew();
}

// Clears the data flags of all channels and requests a new curve. The packets stay allocated for
// reuse.
void CSpectrum::onVizTimeout()
{
	if (isStatic)
		return;
	// A frozen picture must stay as it is, so the timeout is only noted; setFrozen carries it out
	// on release.
	if (isFrozen)
	{
		isTimeoutPending = true;
		return;
	}
	CValueList* list = channelList.get();
	// By group, the channel count follows the channel list and is 0 without one. By export slot no
	// list applies, so the present count is kept.
	const std::int32_t n = exportSlot == -1 ? (list != nullptr ? list->getValues().count() : 0) : getChannelCount();
	resizeChannels(n);
	for (std::int32_t c = 0; c < curve->hasData.count(); ++c)
		curve->hasData[c] = false;
	requestCurveUpdate();
}

// Accepts a spectrum packet of the right stream while neither static nor frozen, finds the channel
// index it belongs to, and stores it there. Packets dropped during a freeze are not made up for
// later.
void CSpectrum::onVizData(const CString& streamName, CAudioVizData* packet)
{
	if (isStatic || isFrozen || packet == nullptr || packet->type != CAudioVizData::kSpectrum || !streamName.equals(vizName))
		return;
	auto* spectrum = dynamic_cast<CAudioVizDataSpectrum*>(packet);
	if (spectrum == nullptr)
		return;
	std::int32_t n = 0;
	std::int32_t c = -1;
	if (exportSlot == -1)
	{
		CParamGroupSelector* selector = groupSelector.get();
		if (selector == nullptr || spectrum->group != selector->getGroupIndex())
			return;
		CValueList* list = channelList.get();
		if (list == nullptr)
			return;
		const CStringList& codes = list->getValues();
		n = codes.count();
		// Follows the list's length before the code is looked up, so the arrays fit even if this
		// packet's channel is not listed.
		resizeChannels(n);
		// Codes stay within Unicode; no value list holds a channel beyond it.
		if (spectrum->channel < 0 || spectrum->channel > 0x10FFFF - 49)
			return;
		CString code;
		// The list holds channels as one-character codes starting at "1" (code point 49): channel
		// 0 is looked up as "1", channel 8 as "9". The channel's place in the list, not its
		// number, becomes the index; for a duplicate code the first place wins.
		code.appendCodePoint(static_cast<char32_t>(49 + static_cast<std::int64_t>(spectrum->channel)));
		for (std::int32_t i = 0; i < n && c < 0; ++i)
			if (codes[i]->equals(code))
				c = i;
	}
	else
	{
		// The upper limit also bounds the growth below, as a packet's channel number decides how
		// many channels are allocated.
		if (exportSlot < 0 || spectrum->slot != exportSlot || spectrum->channel < 0 || spectrum->channel >= kMaxExportChannels)
			return;
		n = getChannelCount();
		if (spectrum->channel >= n)
		{
			// Grows on demand: with 2 channels present, a packet for channel 5 makes 6, and
			// channels 2 to 4 stay without data.
			resizeChannels(spectrum->channel + 1);
			n = spectrum->channel + 1;
		}
		c = spectrum->channel;
	}
	if (n <= 0 || c < 0)
		return;
	// The arrival time is what onUpdateTimer measures a channel's age from.
	channelTimes[c] = getCurrentTime();
	curve->packets[c]->assignFrom(*spectrum);
	curve->hasData[c] = true;
	requestCurveUpdate();
}

// Drops channels whose last packet is older than the timeout. While the exchange is missing or
// inactive nothing ages out, so the last curve stays visible.
CErrorChain* CSpectrum::onUpdateTimer()
{
	if (isStatic || isFrozen || inactiveTimeout < 0.01)
		return nullptr;
	CVizExchange* exchange = hub.get();
	if (exchange == nullptr || !exchange->getIsActive())
		return nullptr;
	const double now = getCurrentTime();
	bool dropped = false;
	bool remaining = false;
	for (std::int32_t c = 0; c < curve->hasData.count(); ++c)
	{
		if (!curve->hasData[c])
			continue;
		if (now - channelTimes[c] > inactiveTimeout)
		{
			curve->hasData[c] = false;
			dropped = true;
		}
		else
			remaining = true;
	}
	if (!dropped)
		return nullptr;
	// If some channels still have data, only the curve is merged anew; if the last one went, the
	// full timeout also brings the channel count back in line.
	if (remaining)
		requestCurveUpdate();
	else
		onVizTimeout();
	return nullptr;
}

CErrorChain* CSpectrum::onAudioChannelListUpdate()
{
	onVizTimeout();
	return nullptr;
}

// Joins the channel names with a plus sign: "L" and "R" give "L+R". A missing list leaves the
// label empty.
CErrorChain* CSpectrum::onAudioChannelNamesUpdate()
{
	if (isStatic)
		return nullptr;
	channelLabel = CString();
	if (CValueList* list = channelNamesList.get())
	{
		bool isFirst = true;
		for (const CString* name : list->getValues())
		{
			if (!isFirst)
				channelLabel.append("+");
			channelLabel.append(*name);
			isFirst = false;
		}
	}
	return nullptr;
}

// Takes the first entry; with a missing or empty list the previous group name stays.
CErrorChain* CSpectrum::onAudioGroupNameUpdate()
{
	if (isStatic)
		return nullptr;
	if (CValueList* list = groupNameList.get())
		if (list->getValues().count() > 0)
			groupName = *list->getValues()[0];
	return nullptr;
}

CErrorChain* CSpectrum::onMinMaxUpdate()
{
	requestCurveUpdate();
	return nullptr;
}

CErrorChain* CSpectrum::onMinMaxFreqUpdate()
{
	requestCurveUpdate();
	return nullptr;
}

CErrorChain* CSpectrum::onFreeze(CAttrMap& params)
{
	CAttrValue* source = params.findValueCStr("source");
	bool sourceOk = false;
	const CString path = source != nullptr ? source->getString(&sourceOk) : CString();
	if (sourceOk && !path.isEmpty())
	{
		CButton* button = nullptr;
		// A path that leads to no button ends the call here, before the frozen state is touched.
		if (CErrorChain* error = findObjectChecked(path, button))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// Remembered so that a group change or detaching can switch the button off again.
		freezeSource.bind(this, button->getFullName(), CString(), nullptr, CString());
	}
	CAttrValue* state = params.findValueCStr("state");
	bool stateOk = false;
	const bool stateValue = state != nullptr ? state->getBool(&stateOk) : false;
	setFrozen(!(stateOk && stateValue));
	return nullptr;
}

CErrorChain* CSpectrum::deactivateFreezeSource()
{
	CButton* button = freezeSource.get();
	if (button == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(button->setAttrInt(CString("is-active"), 0, true), getFullName());
}

// Ends a freeze, since the held picture belongs to the previous group. isFrozen must be false
// before onVizTimeout, which would otherwise only note the timeout. If the button reports an
// error, the freeze remains.
CErrorChain* CSpectrum::onGroupChange()
{
	if (CErrorChain* error = deactivateFreezeSource())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isFrozen = false;
	isTimeoutPending = false;
	onVizTimeout();
	return nullptr;
}

// On release, carries out a timeout that came in during the freeze, so old data does not linger.
void CSpectrum::setFrozen(bool frozen)
{
	isFrozen = frozen;
	if (!frozen && isTimeoutPending)
	{
		isTimeoutPending = false;
		onVizTimeout();
	}
}

void CSpectrum::onRegisterUIParam(CUIParam* uiParam)
{
	const CString name = uiParam->getShortName();
	// The two arrays are matched by position: a new parameter needs its slot and its name at the
	// same index.
	CUIParam** slots[] = {&filledDisplayParam, &staticFilledDisplayParam, &slopeParam, &smoothingParam, &offsetParam,
		&align0dbParam, &antialiasParam};
	const char* const names[] = {"ui-param-filled-display", "ui-param-static-filled-display", "ui-param-slope",
		"ui-param-smoothing", "ui-param-offset", "ui-param-align0db", "ui-param-antialias"};
	for (std::size_t k = 0; k < std::size(names); ++k)
		if (name.equals(names[k]))
			*slots[k] = uiParam;
}

// Finds the parameter by comparing pointers with the registered slots; an unregistered slot is
// null and cannot match. Changes that affect only the look call for a repaint, those that shape
// the curve for a rebuild. Switches count as on from 0.5.
CErrorChain* CSpectrum::onUIParamChange(CUIParam* uiParam, std::int32_t /*first*/, std::int32_t /*count*/)
{
	if (uiParam == nullptr)
		return nullptr;
	const double value = spectrumParamValue(uiParam);
	const bool flag = value >= 0.5;
	auto setFlag = [&](bool& target) {
		if (target == flag)
			return;
		target = flag;
		invalidate();
	};
	// Compares after rounding, so a move from 2.1 to 2.3 causes no rebuild.
	auto setCurveInt = [&](std::int32_t& target) {
		const std::int32_t rounded = roundToInt32(value);
		if (target == rounded)
			return;
		target = rounded;
		requestCurveUpdate();
	};
	if (uiParam == filledDisplayParam)
	{
		// An imported spectrum with import filling takes its fill from "is-filled" instead; see
		// attrIsFilled.
		if (!(isImported && isImportFilling))
			setFlag(isFilled);
	}
	else if (uiParam == staticFilledDisplayParam)
	{
		if (isStatic)
			setFlag(isStaticFilled);
	}
	else if (uiParam == slopeParam)
	{
		// The tolerance grows with the values, so rounding noise causes no rebuild; two zeros give
		// 0 > 0 and count as equal.
		if (std::fabs(value - curve->slope) > kSpectrumEpsilon * (std::fabs(value) + std::fabs(curve->slope)))
		{
			curve->slope = value;
			requestCurveUpdate();
		}
	}
	else if (uiParam == smoothingParam)
		setCurveInt(curve->smoothing);
	else if (uiParam == offsetParam)
		setCurveInt(curve->offsetMode);
	else if (uiParam == align0dbParam)
	{
		if (curve->alignZero != flag)
		{
			curve->alignZero = flag;
			requestCurveUpdate();
		}
	}
	else if (uiParam == antialiasParam)
		setFlag(isAntialias);
	return nullptr;
}

// The colour is applied in prepareDraw, so a repaint is enough and the curve's points stay.
CErrorChain* CSpectrum::attrColorIndex(CAttrValue& /*value*/)
{
	lookUpSpectrumColor();
	invalidate();
	return nullptr;
}

// The counterpart of the test in onUIParamChange: the attribute counts exactly when the parameter
// is ignored.
CErrorChain* CSpectrum::attrIsFilled(CAttrValue& value)
{
	if (!(isImported && isImportFilling))
		return nullptr;
	isFilled = value.getBool();
	invalidate();
	return nullptr;
}

CErrorChain* CSpectrum::attrIsImportSpectrumFilling(CAttrValue& value)
{
	isImportFilling = value.getBool();
	if (!isImported)
		return nullptr;
	// The source of the fill setting has just changed, and earlier changes of the new source were
	// ignored, so its present value is read here. If the parameter is needed but not registered,
	// the fill stays as it is.
	bool filled = isFilled;
	if (isImportFilling)
		filled = getAttrBool("is-filled");
	else if (filledDisplayParam != nullptr)
		filled = spectrumParamValue(filledDisplayParam) >= 0.5;
	if (filled != isFilled)
	{
		isFilled = filled;
		invalidate();
	}
	return nullptr;
}

CErrorChain* CSpectrum::attrGainShift(CAttrValue& value)
{
	curve->gainShift = value.getDouble();
	requestCurveUpdate();
	return nullptr;
}

CErrorChain* CSpectrum::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	CErrorChain* error = CView::handleViewAreaUpdate(total, clip);
	// Only noted here, even when the base class reports an error; prepareDraw acts on it.
	isGeometryChanged = true;
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

void CSpectrum::requestCurveUpdate()
{
	isCurveDirty = true;
	invalidate();
}

void CSpectrum::onGeometryChanged()
{
	const CAreaRect whole = viewArea() != nullptr ? viewArea()->totalRect() : CAreaRect{};
	// A view with practically no area keeps its old curve.
	if (whole.width >= 1e-5 && whole.height >= 1e-5)
		requestCurveUpdate();
}

// u across the visible part (0 left edge of the whole view, 1 right edge) to hertz by the
// frequency range: logarithmic or linear, warped by its scale power.
double CSpectrum::frequencyAt(double u) const
{
	// Reading the target needs a non-const object, though this method changes nothing of its own.
	CMinMax* range = const_cast<CTarget<CMinMax*>&>(frequencyRange).get();
	if (range == nullptr)
		return 0.0;
	const double low = range->getAttrDouble("min");
	const double high = range->getAttrDouble("max");
	double power = range->getAttrDouble("scale-power");
	// Written as a negation so that NaN is replaced by 1 as well, not just zero and negative
	// powers.
	if (!(power > 0.0))
		power = 1.0;
	double t = std::clamp(u, 0.0, 1.0);
	// With power 2, u = 0.25 becomes t = 0.5. From 20 to 20000 Hz that gives 10010 Hz on a linear
	// range and about 632 Hz on a logarithmic one.
	if (std::fabs(power - 1.0) > std::fabs(power) * kSpectrumEpsilon + kSpectrumEpsilon)
		t = std::pow(t, 1.0 / power);
	if (!range->getAttrBool("is-log"))
		return low + t * (high - low);
	// A logarithm needs both limits above zero; otherwise the lower limit is returned for every
	// position.
	if (!(low > 0.0) || !(high > 0.0))
		return low;
	return std::exp(std::log(high / low) * t + std::log(low));
}

// Hands the view's geometry and ranges to the curve. Horizontally it covers just the visible part,
// vertically the whole view, so clipping at top or bottom does not rescale the levels.
void CSpectrum::syncCurve()
{
	const CAreaRect whole = viewArea() != nullptr ? viewArea()->totalRect() : CAreaRect{};
	const CAreaRect clip = viewArea() != nullptr ? viewArea()->clipRect() : CAreaRect{};
	// Avoids dividing by a width of zero; the curve gets no columns.
	if (whole.width < 1.0)
	{
		curve->freqLeft = 0.0;
		curve->freqRight = 0.0;
		curve->columns = 0;
	}
	else
	{
		// Positions are fractions of the whole width: a view 800 wide at x = 0, clipped to 400
		// from x = 200, gives 0.25 to 0.75 and 400 columns.
		const double u0 = (clip.x - whole.x) / whole.width;
		const double u1 = u0 + clip.width / whole.width;
		curve->freqLeft = frequencyAt(u0);
		curve->freqRight = frequencyAt(u1);
		curve->columns = roundToInt32(clip.width);
	}
	if (CMinMax* range = levelRange.get())
	{
		curve->levelMin = range->getAttrDouble("min");
		curve->levelMax = range->getAttrDouble("max");
	}
	curve->originX = clip.x;
	curve->top = whole.y;
	// The last pixel row, not the edge below it: top 10 and height 100 give 109.
	curve->bottom = whole.y + whole.height - 1.0;
}

void CSpectrum::updateCurve()
{
	syncCurve();
	curve->update(true, true);
}

bool CSpectrum::prepareDraw()
{
	// Geometry comes first because it may set the dirty flag that the next step tests; the other
	// way round, the curve would be a frame late.
	if (isGeometryChanged)
	{
		isGeometryChanged = false;
		onGeometryChanged();
	}
	if (isCurveDirty)
	{
		isCurveDirty = false;
		updateCurve();
	}
	const std::int32_t n = curve->points.count();
	// Reset before the early return, so draw does nothing when there are fewer than the two points
	// a line needs.
	preparedOpCount = 0;
	if (n < 2)
		return false;
	const CBrush* brush = isAntialias ? getCachedBrush(1.5 * visualScale()) : nullptr;
	const double opacity = isSecondary && secondaryOpacityColor != nullptr ? secondaryOpacityColor->opacity : 1.0;
	const bool fill = isStatic ? isStaticFilled : isFilled;
	if (fill)
	{
		fillOp = CPixelOp{};
		// The operations refer to the curve's own points, so the points must not be rebuilt
		// between this call and draw.
		fillOp.points = curve->points.items();
		fillOp.count = n;
		fillOp.colour = spectrumColor;
		// Both opacities multiply: a fill of 0.3 on a secondary spectrum of 0.5 is drawn at 0.15,
		// its line at 0.5.
		fillOp.opacity = (fillOpacityColor != nullptr ? fillOpacityColor->opacity : 1.0) * opacity;
		selectPixelOp(fillOp, true, true, true, true, 1.35, 0.85, 1.0);
		++preparedOpCount;
	}
	// Without a fill the line takes the first operation's place, so preparedOpCount alone tells
	// draw which operations are valid.
	CPixelOp& line = fill ? lineOp : fillOp;
	line = CPixelOp{};
	line.points = curve->points.items();
	line.count = n;
	line.colour = spectrumColor;
	line.opacity = opacity;
	line.brush = brush;
	selectPixelOp(line, brush == nullptr, true, false, true, 1.35, 0.85, 1.0);
	++preparedOpCount;
	return true;
}

// Applies the fill before the line, so the line lies on top.
void CSpectrum::draw(CSector& sector)
{
	if (preparedOpCount >= 1)
		applyPixelOp(sector, fillOp);
	if (preparedOpCount >= 2)
		applyPixelOp(sector, lineOp);
}

// Needs both a merged block with content and at least one channel still marked as having data;
// after a timeout the flags are cleared, so the answer is false.
bool CSpectrum::hasData() const
{
	if (curve == nullptr || curve->merged == nullptr || curve->merged->blockSize <= 0)
		return false;
	for (std::int32_t c = 0; c < curve->hasData.count(); ++c)
		if (curve->hasData[c])
			return true;
	return false;
}

// The packet still belongs to the curve, and a later resizeChannels may remove it.
CAudioVizDataSpectrum* CSpectrum::getStaticPacket() const
{
	if (!isStatic || curve == nullptr || curve->packets.count() == 0)
		return nullptr;
	return curve->packets[0];
}

// Returns the silent level when there is no data, so callers need not ask hasData first.
double CSpectrum::levelAtColumn(std::int32_t i) const
{
	if (!hasData())
		return CSpectrumCurve::kSilentDb;
	return curve->levelAtPoint(i);
}

} // namespace zem

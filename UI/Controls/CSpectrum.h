#pragma once

#include "Core/CArray.h"
#include "Core/CClassDescriptor.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Other/CPixelOp.h"
#include "UI/CColorSwatch.h"
#include "UI/CMinMax.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CVizExchange.h"
#include "UI/CVizListener.h"
#include "UI/Controls/CButton.h"

#include <cstdint>

namespace zem {

class CAudioVizDataSpectrum;
class CColor;
class CDynamicPalette;
class CSpectrumCurve;
class CUIParam;

// "ui:spectrum": one frequency spectrum drawn as a curve, optionally filled below. Live and
// imported views copy the spectrum packets of their stream into the curve record as the hub
// delivers them; a static view shows a stored snapshot. Channels that stop delivering expire
// after "inactive-timeout"; the curve is recomputed at most once per frame, in prepareDraw,
// and only when something changed. Main thread, except draw (render threads), which only runs
// the records prepareDraw made.
class CSpectrum : public CView, public CUIParamUpdateHandler, public CVizListener
{
public:
	// An export slot's packet grows the view to its channel index + 1: no more than this.
	static constexpr std::int32_t kMaxExportChannels = 64;

	CSpectrum();
	~CSpectrum() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;
	void detachFromParent() override;
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	bool prepareDraw() override;
	void draw(CSector& sector) override;

	void onRegisterUIParam(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;
	// The stream stopped or the channel set changed: every channel loses its data.
	void onVizTimeout() override;
	void onVizData(const CString& streamName, CAudioVizData* packet) override;

	[[nodiscard]] virtual CErrorChain* attrColorIndex(CAttrValue& value); ZEM_HANDLER_LINE(attrColorIndex)
	[[nodiscard]] virtual CErrorChain* attrIsFilled(CAttrValue& value); ZEM_HANDLER_LINE(attrIsFilled)
	[[nodiscard]] virtual CErrorChain* attrIsImportSpectrumFilling(CAttrValue& value); ZEM_HANDLER_LINE(attrIsImportSpectrumFilling)
	[[nodiscard]] virtual CErrorChain* attrGainShift(CAttrValue& value); ZEM_HANDLER_LINE(attrGainShift)
	[[nodiscard]] virtual CErrorChain* onAudioChannelListUpdate(); ZEM_HANDLER_LINE(onAudioChannelListUpdate)
	[[nodiscard]] virtual CErrorChain* onAudioChannelNamesUpdate(); ZEM_HANDLER_LINE(onAudioChannelNamesUpdate)
	[[nodiscard]] virtual CErrorChain* onAudioGroupNameUpdate(); ZEM_HANDLER_LINE(onAudioGroupNameUpdate)
	// "freeze": "source" names the button that drives it, "state" false (or no bool) freezes.
	[[nodiscard]] virtual CErrorChain* onFreeze(CAttrMap& params); ZEM_HANDLER_LINE(onFreeze)
	[[nodiscard]] virtual CErrorChain* onGroupChange(); ZEM_HANDLER_LINE(onGroupChange)
	[[nodiscard]] virtual CErrorChain* onMinMaxUpdate(); ZEM_HANDLER_LINE(onMinMaxUpdate)
	[[nodiscard]] virtual CErrorChain* onMinMaxFreqUpdate(); ZEM_HANDLER_LINE(onMinMaxFreqUpdate)
	// The update timer's tick: channels older than the timeout expire.
	[[nodiscard]] virtual CErrorChain* onUpdateTimer(); ZEM_HANDLER_LINE(onUpdateTimer)

	void resizeChannels(std::int32_t n);
	// Frequencies, levels and geometry of the curve from the view area and the two ranges.
	void syncCurve();
	void updateCurve();
	void requestCurveUpdate();
	void onGeometryChanged();
	void setFrozen(bool frozen);
	bool hasData() const;
	// A static view's snapshot (channel 0); null for other views or without channels.
	CAudioVizDataSpectrum* getStaticPacket() const;
	// The level (dB) the curve shows at column i of the visible part; -300 outside the curve
	// or without data.
	double levelAtColumn(std::int32_t i) const;

	// Snapshots kept as data items of a UI parameter's elements (one "aspc" data set each).
	// Shows the snapshot of the slot (a static view); an empty slot shows no curve.
	[[nodiscard]] CErrorChain* loadImportedSpectrum(CUIParam* slotParam, std::int32_t element);
	// Stores the merged spectrum the view shows into the slot; nothing without data.
	[[nodiscard]] CErrorChain* storeSpectrum(CUIParam* slotParam, std::int32_t element);

	CColorSwatch* getColorSwatch() { return colorSwatch.get(); }
	std::int32_t getChannelCount() const { return channelTimes.count(); }
	bool getIsFrozen() const { return isFrozen; }
	bool getIsFilled() const { return isFilled; }
	bool getIsAntialias() const { return isAntialias; }
	bool getIsCurveDirty() const { return isCurveDirty; }
	const CString& getChannelLabel() const { return channelLabel; }
	const CString& getGroupName() const { return groupName; }
	CSpectrumCurve* getCurve() const { return curve; }
	CObject* getUpdateTimer() const { return updateTimer; }
	std::int32_t getPreparedOpCount() const { return preparedOpCount; }
	const CColor* getSpectrumColor() const { return spectrumColor; }

private:
	void lookUpSpectrumColor();
	CDynamicPalette* palette() const;
	bool channelHasData(std::int32_t c) const;
	[[nodiscard]] CErrorChain* createBridgeChildren();
	[[nodiscard]] CErrorChain* deactivateFreezeSource();
	double frequencyAt(double u) const;

	CTarget<CValueList*> channelList;
	CTarget<CValueList*> channelNamesList;
	CTarget<CValueList*> groupNameList;
	CString channelLabel;
	CTarget<CColorSwatch*> colorSwatch;
	double inactiveTimeout = 0.0;
	std::int32_t exportSlot = -1;
	// Looked up by path on each use, so a released button is never touched.
	CTarget<CButton*> freezeSource;
	const CColor* spectrumColor = nullptr;
	CPixelOp fillOp;
	CPixelOp lineOp;
	std::int32_t preparedOpCount = 0;
	CString groupName;
	bool isTimeoutPending = false;
	bool isFilled = false;
	bool isAntialias = false;
	bool isFrozen = false;
	bool isImported = false;
	bool isImportFilling = true;
	bool isSecondary = false;
	bool isStatic = false;
	bool isStaticFilled = false;
	CArray<double> channelTimes;
	CTarget<CMinMax*> levelRange;
	CTarget<CMinMax*> frequencyRange;
	bool isGeometryChanged = true;
	bool isCurveDirty = true;
	CTarget<CParamGroupSelector*> groupSelector;
	CSpectrumCurve* curve = nullptr;
	const CColor* fillOpacityColor = nullptr;
	const CColor* secondaryOpacityColor = nullptr;
	CUIParam* filledDisplayParam = nullptr;
	CUIParam* staticFilledDisplayParam = nullptr;
	CUIParam* slopeParam = nullptr;
	CUIParam* smoothingParam = nullptr;
	CUIParam* offsetParam = nullptr;
	CUIParam* align0dbParam = nullptr;
	CUIParam* antialiasParam = nullptr;
	CObject* updateTimer = nullptr;
	CTarget<CVizExchange*> hub;
	CString vizName;
	bool isListening = false;
};

} // namespace zem

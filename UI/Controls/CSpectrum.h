#pragma once

#include "UI/CView.h"

namespace zem {

class CSpectrum : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* attrColorIndex(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsFilled(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsImportSpectrumFilling(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrGainShift(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onAudioChannelListUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onAudioChannelNamesUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onAudioGroupNameUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onFreeze(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onGroupChange() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMinMaxUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMinMaxFreqUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateTimer() { return nullptr; }
};

} // namespace zem

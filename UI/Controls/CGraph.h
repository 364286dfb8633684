#pragma once

#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CGraph : public CView
{
public:
	std::int32_t getCurrentAltFilter() const { return m_currentAltFilter; }
	std::int32_t getCurrentAltGroup() const { return m_currentAltGroup; }
	std::int32_t getCurrentGraph() const { return m_currentGraph; }
	std::int32_t getSummaryAltGroup() const { return m_summaryAltGroup; }

	[[nodiscard]] virtual CErrorChain* attrCurrentAltFilter(CAttrValue& value)
	{
		m_currentAltFilter = value.getInt();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrCurrentAltGroup(CAttrValue& value)
	{
		m_currentAltGroup = value.getInt();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrCurrentGraph(CAttrValue& value)
	{
		m_currentGraph = value.getInt();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrIsGluedMode(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsShowAllGraphs(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsSumIgnoresCurrentGraph(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsSweepMode(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrSummaryAltGroup(CAttrValue& value)
	{
		m_summaryAltGroup = value.getInt();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* onBandModeChanged(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onColorizedBandsEnableChanged() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onFadeTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onFilterResponseChange() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onGroupChange() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMinMaxFreqUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMinMaxGainUpdate() { return nullptr; }

private:
	// -1: none.
	std::int32_t m_currentAltFilter = -1;
	std::int32_t m_currentAltGroup = -1;
	std::int32_t m_currentGraph = -1;
	std::int32_t m_summaryAltGroup = -1;
};

} // namespace zem

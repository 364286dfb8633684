#pragma once

#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CLevelMeterBase : public CView
{
public:
	std::int32_t getAcceptSingleBand() const { return m_acceptSingleBand; }

	[[nodiscard]] virtual CErrorChain* attrAcceptSingleBand(CAttrValue& value)
	{
		m_acceptSingleBand = value.getInt();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* onFreeze(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onGroupChange() { return nullptr; }

private:
	std::int32_t m_acceptSingleBand = -1;
};

} // namespace zem

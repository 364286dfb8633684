#pragma once

#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CCaption : public CView
{
public:
	// 1 right (bottom), 0 centred, -1 left (top): any other text selects -1, as does none.
	std::int32_t getTextAlignment() const { return m_textAlignment; }
	std::int32_t getTextAlignmentV() const { return m_textAlignmentV; }

	[[nodiscard]] virtual CErrorChain* attrFontName(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTextAlignment(CAttrValue& value);
	[[nodiscard]] virtual CErrorChain* attrTextAlignmentV(CAttrValue& value);
	[[nodiscard]] virtual CErrorChain* attrTextColor(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTitle(CAttrValue& /*value*/) { return nullptr; }

private:
	std::int32_t m_textAlignment = -1;
	std::int32_t m_textAlignmentV = -1;
};

} // namespace zem

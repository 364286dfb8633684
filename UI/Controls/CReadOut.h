#pragma once

#include "UI/CTextView.h"

namespace zem {

class CReadOut : public CTextView
{
public:
	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& /*value*/) { return nullptr; }
};

} // namespace zem

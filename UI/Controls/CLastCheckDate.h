#pragma once

#include "UI/CTextView.h"

namespace zem {

class CLastCheckDate : public CTextView
{
public:
	[[nodiscard]] virtual CErrorChain* onCheck() { return nullptr; }
};

} // namespace zem

#pragma once

#include "UI/CTextView.h"

namespace zem {

class CLastCheckDate : public CTextView
{
};

} // namespace zem

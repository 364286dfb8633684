#pragma once

#include "UI/CTextView.h"

namespace zem {

class CReadOut : public CTextView
{
};

} // namespace zem

#pragma once

#include "UI/CView.h"

namespace zem {

class CTextView : public CView
{
};

} // namespace zem

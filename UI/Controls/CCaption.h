#pragma once

#include "UI/CView.h"

namespace zem {

class CCaption : public CView
{
};

} // namespace zem

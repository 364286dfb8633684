#pragma once

#include "UI/CView.h"

namespace zem {

class CInstancePresetSelector : public CView
{
};

} // namespace zem

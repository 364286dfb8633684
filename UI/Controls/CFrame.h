#pragma once

#include "UI/CView.h"

namespace zem {

class CFrame : public CView
{
};

} // namespace zem

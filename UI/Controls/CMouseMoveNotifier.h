#pragma once

#include "UI/CView.h"

namespace zem {

class CMouseMoveNotifier : public CView
{
};

} // namespace zem

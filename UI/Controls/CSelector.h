#pragma once

#include "UI/CView.h"

namespace zem {

class CSelector : public CView
{
};

} // namespace zem

#pragma once

#include "UI/CView.h"

namespace zem {

class CReadOutAlt : public CView
{
};

} // namespace zem

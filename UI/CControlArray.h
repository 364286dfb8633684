#pragma once

#include "UI/CView.h"

namespace zem {

class CControlArray : public CView
{
};

} // namespace zem

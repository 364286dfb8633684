#pragma once

#include "UI/CView.h"

namespace zem {

class CSelectorScale : public CView
{
};

} // namespace zem

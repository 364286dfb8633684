#pragma once

#include "UI/CView.h"

namespace zem {

class CGraphSampleRate : public CView
{
};

} // namespace zem

#pragma once

#include "UI/CView.h"

namespace zem {

class CSpectrum : public CView
{
};

} // namespace zem

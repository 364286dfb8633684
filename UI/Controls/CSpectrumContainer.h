#pragma once

#include "UI/CView.h"

namespace zem {

class CSpectrumContainer : public CView
{
};

} // namespace zem

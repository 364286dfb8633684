#pragma once

#include "UI/CView.h"

namespace zem {

class CRuler : public CView
{
};

} // namespace zem

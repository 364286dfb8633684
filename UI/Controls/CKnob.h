#pragma once

#include "UI/CView.h"

namespace zem {

class CKnob : public CView
{
};

} // namespace zem

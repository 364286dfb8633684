#pragma once

#include "UI/CView.h"

namespace zem {

class CSelectorGroupMinimal : public CView
{
};

} // namespace zem

#pragma once

#include "UI/CView.h"

namespace zem {

class CPicture : public CView
{
};

} // namespace zem

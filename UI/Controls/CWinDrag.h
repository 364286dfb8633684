#pragma once

#include "UI/Controls/CFrame.h"

namespace zem {

class CWinDrag : public CFrame
{
};

} // namespace zem

#pragma once

#include "UI/Controls/CFrame.h"

namespace zem {

class CButton : public CFrame
{
};

} // namespace zem

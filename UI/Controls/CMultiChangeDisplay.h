#pragma once

#include "UI/Controls/CFrame.h"

namespace zem {

class CMultiChangeDisplay : public CFrame
{
};

} // namespace zem

#pragma once

#include "UI/Controls/CFrame.h"

namespace zem {

class CStatusLineController : public CFrame
{
};

} // namespace zem

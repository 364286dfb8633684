#pragma once

#include "UI/Controls/CFrame.h"

namespace zem {

class CFrameBand : public CFrame
{
};

} // namespace zem

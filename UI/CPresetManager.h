#pragma once

#include "UI/Controls/CWinDrag.h"

namespace zem {

class CPresetManager : public CWinDrag
{
};

} // namespace zem

#pragma once

#include "UI/Controls/CWinDrag.h"

namespace zem {

class CWinErrorMessage : public CWinDrag
{
};

} // namespace zem

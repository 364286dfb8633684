#pragma once

#include "UI/Controls/CSelector.h"

namespace zem {

class CSelectorFPS : public CSelector
{
};

} // namespace zem

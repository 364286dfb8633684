#pragma once

#include "UI/Controls/CSelector.h"

namespace zem {

class CSelectorSharedAttr : public CSelector
{
};

} // namespace zem

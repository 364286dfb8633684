#pragma once

#include "UI/CDynListObject.h"

namespace zem {

class CDynListPresets : public CDynListObject
{
};

} // namespace zem

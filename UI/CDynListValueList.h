#pragma once

#include "UI/CDynListObject.h"

namespace zem {

class CDynListValueList : public CDynListObject
{
};

} // namespace zem

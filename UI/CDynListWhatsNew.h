#pragma once

#include "UI/CDynListObject.h"

namespace zem {

class CDynListWhatsNew : public CDynListObject
{
};

} // namespace zem

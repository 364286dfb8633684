#pragma once

#include "Core/CObject.h"

namespace zem {

class CPluginControl : public CObject
{
};

} // namespace zem

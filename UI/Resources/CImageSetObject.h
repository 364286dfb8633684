#pragma once

#include "Core/CObject.h"

namespace zem {

class CImageSetObject : public CObject
{
};

} // namespace zem

#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioFilterSerialGenItem : public CObject
{
};

} // namespace zem

#pragma once

#include "UI/Controls/CPicture.h"

namespace zem {

class CKnobLabels : public CPicture
{
};

} // namespace zem

#pragma once

#include "UI/Controls/CButton.h"

namespace zem {

class CButtonAB : public CButton
{
};

} // namespace zem

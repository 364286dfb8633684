#pragma once

#include "UI/Controls/CButton.h"

namespace zem {

class CButtonOK : public CButton
{
};

} // namespace zem

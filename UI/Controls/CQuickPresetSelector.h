#pragma once

#include "UI/Controls/CButton.h"

namespace zem {

class CQuickPresetSelector : public CButton
{
};

} // namespace zem

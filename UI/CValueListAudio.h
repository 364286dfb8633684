#pragma once

#include "UI/CValueList.h"

namespace zem {

class CValueListAudio : public CValueList
{
};

} // namespace zem

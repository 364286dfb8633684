#pragma once

#include "Core/CObject.h"

namespace zem {

// The table of MIDI controller assignments.
class CAudioCCTable : public CObject
{
};

} // namespace zem

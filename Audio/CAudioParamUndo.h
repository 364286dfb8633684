#pragma once

#include "Core/CObject.h"

namespace zem {

// The undo history part of the audio side's parameter interface.
class CAudioParamUndo : public CObject
{
};

} // namespace zem

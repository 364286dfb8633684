/*
 * Combines byte output with the shared position interface, adding no members.
 */
#pragma once

#include "Core/COutputStream.h"
#include "Core/CPosStream.h"

namespace zem {

class CPosOutputStream : public COutputStream, public virtual CPosStream
{
};

} // namespace zem

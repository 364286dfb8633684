/*
 * Combines byte input with the shared position interface, adding no members.
 */
#pragma once

#include "Core/CInputStream.h"
#include "Core/CPosStream.h"

namespace zem {

class CPosInputStream : public CInputStream, public virtual CPosStream
{
};

} // namespace zem

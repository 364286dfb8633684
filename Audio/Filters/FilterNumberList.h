#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"

namespace zem {

// A comma-separated list of numbers from a definition attribute, appended to `out`: empty pieces
// are dropped, a piece that is not wholly a number ([+-] digits ['.'|',' digits] [e [+-] digits])
// counts as `fallback`.
void parseFilterNumberList(const CString& text, double fallback, CArray<double>& out);

} // namespace zem

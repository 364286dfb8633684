#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

// A numbered set of palette colour names (tag "ui:color-swatch") for controls that draw several
// items in distinct colours: item i takes the name at index i and looks it up in the palette.
// Filled once from the children that have "is-color" true, each with an "index" and a "color".
// Main thread.
class CColorSwatch : public CObject
{
public:
	[[nodiscard]] CErrorChain* initChilds() override;

	// Index → colour name; a later child with the same index replaces an earlier one.
	CTreeMap<std::int32_t, CString> colorNames;
};

} // namespace zem

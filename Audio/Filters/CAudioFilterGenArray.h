#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CAudioFilterGen;
class CAudioFilterGenArrayItem;

// "audio:fltgen-array": the generators a module's "index" parameter chooses from, by the index
// of each "audio:fltgen-array-item" child. Read-only after loading.
class CAudioFilterGenArray : public CObject
{
public:
	// Items by index; a later item with the same index replaces an earlier one.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Any thread: null for a negative index, one past the table, or an empty slot.
	CAudioFilterGen* getGenerator(std::int32_t index) const;

	CArray<CAudioFilterGenArrayItem*> items;
};

} // namespace zem

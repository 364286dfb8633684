/*
 * Builds a table of child items and finds a generator in it by index. Each item resolves its
 * generator and index in init, and the array's initChilds reads those indices after the base class
 * call.
 */
#include "Audio/Filters/CAudioFilterGenArray.h"

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArrayItem.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/Filters/CAudioFilterGenArray");

CErrorChain* CAudioFilterGenArray::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	items.clear();
	for (std::int32_t i = 0; i < getChildCount(); ++i)
	{
		auto* item = dynamic_cast<CAudioFilterGenArrayItem*>(getChild(i));
		// A negative index is skipped without an error, so that item cannot be reached through
		// getGenerator.
		if (item == nullptr || item->index < 0)
			continue;
		// Null padding lets indices come in any order and leave gaps: a first item with index 3
		// makes four slots, with 0 to 2 empty.
		while (items.count() <= item->index)
			items.add(nullptr);
		items[item->index] = item;
	}
	return nullptr;
}

CAudioFilterGen* CAudioFilterGenArray::getGenerator(std::int32_t index) const
{
	if (index < 0 || index >= items.count() || items[index] == nullptr)
		return nullptr;
	return items[index]->generator;
}

CErrorChain* CAudioFilterGenArrayItem::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (dynamic_cast<CAudioFilterGenArray*>(getParent()) == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class parent expected.");
	if (CErrorChain* error = findObjectByAttr<CAudioFilterGen>(CString("fltgen"), generator, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	index = getAttrInt("index");
	return nullptr;
}

} // namespace zem

/*
 * Builds the index-to-name map in one pass over the direct children, after the base step has
 * succeeded; if that step fails, the map stays unfilled.
 */
#include "UI/CColorSwatch.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CColorSwatch");

CErrorChain* CColorSwatch::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	for (int i = 0; i < getChildCount(); ++i)
	{
		const CObject* child = getChild(i);
		if (child->getAttrBool("is-color"))
			colorNames.findOrInsert(child->getAttrInt("index"))->value = child->getAttrString("color");
	}
	return nullptr;
}

} // namespace zem

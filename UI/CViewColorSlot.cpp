#include "UI/CViewColorSlot.h"

#include "Core/CErrorChain.h"
#include "UI/CColorSlotTable.h"
#include "UI/CView.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CViewColorSlot");

CErrorChain* CViewColorSlot::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	view = dynamic_cast<CView*>(getParent());
	if (view == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
	const std::int32_t slot = getAttrInt("slot-index");
	// The index comes from the description: a negative one names no slot.
	if (slot < 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CViewColorSlot_init_BadSlotIndex Invalid color slot index %1.",
			CString::fromInt(slot));
	CString name = getAttrBool("is-color-abs-path") ? CString("/") : CString();
	name += getAttrString("color");
	// The table the view uses: a sibling's when the view shares it.
	if (CColorSlotTable* table = view->getColorSlots())
		table->setSlotName(slot, name);
	return nullptr;
}

} // namespace zem

#include "Audio/CAudioProcessDefBase.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioProcessDefBase");

CErrorChain* CAudioProcessDefBase::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	multibandFreqParam = getAttrString("multiband-freq-param");
	multibandCountParam = getAttrString("multiband-count-param");
	stackParam = getAttrString("stack-param");
	isStacked = getAttrBool("is-stacked");
	isSmoothUpdate = getAttrBool("is-smooth-update");
	stackIndexShift = getAttrInt("stack-index-shift");
	isMultiband = getAttrBool("is-multiband");
	isTerminalWhole = getAttrBool("is-terminal-whole");
	isChannelStack = getAttrBool("is-channel-stack");
	isPrototype = getAttrBool("is-prototype");
	isOutOfOrder = getAttrBool("is-outoforder");
	bypassStateId = getAttrInt("bypass-state-id");
	isCompInput = getAttrBool("is-comp-input");
	const CString& combo = getAttrString("input-combo-mode");
	inputComboMode = combo.equals("avg") ? kComboAverage : combo.equals("max") ? kComboMaximum : kComboSum;
	if (stackIndexShift < 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift value '%1' specified.",
			CString::fromInt(stackIndexShift));
	return nullptr;
}

} // namespace zem

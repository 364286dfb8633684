/*
 * Turns the definition's text list into a map from index to child definition and child name.
 * Initialisation lets the base class set up its children first, then parses the items in order and
 * stops at the first error. A running switch later queries the map for its current index.
 */
#include "Audio/Processes/CModProcessSwitchDef.h"

#include "Audio/Processes/CModProcessSwitch.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/Processes/CModProcessSwitchDef");

CErrorChain* CModProcessSwitchDef::initChilds()
{
	if (CErrorChain* error = CAudioProcessDefBase::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString defaultChildName = getAttrString("def-child-name");
	defaultIndex = getAttrInt("def-index");
	isAllpassBank = getAttrBool("is-allpass-bank");
	// Emptied first, since an entry left from an earlier run would make the same index count as a
	// duplicate.
	choices.clear();
	CStringList items;
	getAttrString("process-list").split(items, U';', true, true);
	for (std::int32_t number = 0; number < items.count(); ++number)
		if (CErrorChain* error = parseItem(*items[number], number, defaultChildName))
			return error;
	return nullptr;
}

// "<index>:<path>[=<child name>]".
CErrorChain* CModProcessSwitchDef::parseItem(const CString& item, std::int32_t number, const CString& defaultChildName)
{
	// "2:.low=bass" gives index 2, path ".low" and child name "bass"; "2:.low" and "2:.low=" both
	// keep the default child name.
	const int colon = item.find(":");
	if (colon < 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CModProcessSwitchDef_init_NoIndex No index delimiter ':' found in item #%1.", CString::fromInt(number));
	const CString indexText = item.substring(0, colon);
	const std::int32_t index = indexText.toInt(-1);
	if (index < 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CModProcessSwitchDef_init_IndexError Invalid index value '%1' in item #%2.", indexText,
			CString::fromInt(number));
	if (choices.contains(index))
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CModProcessSwitchDef_init_IndexDupeError Duplicate index value '%1' used in item #%2.", indexText,
			CString::fromInt(number));
	// The entry is inserted before its path is resolved, so a failed lookup leaves it with a null
	// definition, which the switch treats as having no child to build.
	CChoice& choice = choices.findOrInsert(index)->value;
	CString path = item.substring(colon + 1);
	const int equals = path.find("=");
	choice.childName = defaultChildName;
	if (equals >= 0)
	{
		const CString given = path.substring(equals + 1);
		if (!given.isEmpty())
			choice.childName = given;
		path = path.substring(0, equals);
	}
	CAudioProcessDefBase* found = nullptr;
	if (CErrorChain* error = findObjectChecked(path, found))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	choice.definition = found;
	return nullptr;
}

const CModProcessSwitchDef::CChoice* CModProcessSwitchDef::choose(std::int32_t index) const
{
	if (const CChoice* choice = choices.findValue(index))
		return choice;
	// The default index need not be in the list either, so callers must handle a null result.
	return choices.findValue(defaultIndex);
}

// The switch starts without children; its first update picks and builds them.
CAudioProcessBase* CModProcessSwitchDef::createProcess() const
{
	return zemNew<CModProcessSwitch>();
}

} // namespace zem

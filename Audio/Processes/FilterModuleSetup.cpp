/*
 * Links an audio module to the definition reached through its owner, doing nothing when either is
 * null. One function resolves the definition's generator array; the other gives each parameter
 * that isn't skipped a name index and a slot.
 */
#include "Audio/Processes/FilterModuleSetup.h"

#include "Audio/CAudioModule.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"

#include <cstdio>

namespace zem {

CAudioFilterGenArray* resolveGenArray(const CAudioModule& module)
{
	auto* definition = const_cast<CAudioProcessDefBase*>(module.owner != nullptr ? module.owner->definition : nullptr);
	if (definition == nullptr)
		return nullptr;
	CAudioFilterGenArray* array = nullptr;
	if (CErrorChain* error = definition->findObjectByAttr<CAudioFilterGenArray>(CString("gen-array"), array, false))
	{
		// A failed lookup is logged and its chain released here; with the array reset to null, the
		// not-found line below is logged as well.
		CErrorChain::log(error);
		CErrorChain::release(error);
		array = nullptr;
	}
	if (array != nullptr)
		return array;
	// Longer messages are cut to 511 characters and the terminator.
	char line[512];
	const CString& text = definition->getAttrString("gen-array");
	const CString* fullName = module.owner->fullName;
	if (fullName != nullptr && !fullName->isEmpty())
		std::snprintf(line, sizeof(line), "The 'gen-array' '%s' not found. // %s", text.c_str(), fullName->c_str());
	else
		std::snprintf(line, sizeof(line), "The 'gen-array' '%s' not found.", text.c_str());
	writeLog(line);
	return nullptr;
}

void registerGeneratorParams(CAudioModule& module, std::initializer_list<const char*> skipped,
	CTreeMap<CString, std::int32_t>& names, CArray<const CAudioParamStorage*>& params, std::uint8_t* flag)
{
	const CAudioProcessDefBase* definition = module.owner != nullptr ? module.owner->definition : nullptr;
	if (definition == nullptr)
		return;
	auto* terminal = dynamic_cast<CAudioProcessTerminalBase*>(module.owner);
	for (const auto& entry : definition->allocsByIndex)
	{
		const CString& name = *entry.value->paramName;
		bool skip = false;
		for (const char* other : skipped)
			skip = skip || name == other;
		if (skip)
			continue;
		// The count is read before the add below, so it is the new slot's index: from empty, with
		// A, B, C and B skipped, A gets 0 and C gets 1.
		names.findOrInsert(name)->value = params.count();
		module.setParamFlag(entry.key, flag);
		// The slot starts null; without a terminal owner it is not registered.
		const CAudioParamStorage** slot = params.add(nullptr);
		if (terminal != nullptr)
			CAudioProcessTerminalBase::regModuleParam(terminal, entry.key, slot);
	}
}

} // namespace zem

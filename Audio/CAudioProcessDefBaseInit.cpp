/*
 * Collects the parameter-related children of a process definition once, so that each instance
 * built from it can use them. Names are stored relative to the process, with a leading dot, and
 * createParams forms a full name by putting the process's name in front. In contrast,
 * resolveParamName works on names as written in a definition, which may climb out of the process.
 */
#include "Audio/CAudioProcessDefBaseInit.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamSharedStorage.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioProcessDefBaseInit");

namespace {

CString dotted(const CString& a)
{
	return CString(".") + a;
}

} // namespace

CErrorChain* CAudioProcessDefBaseInit::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	for (int i = 0; i < getChildCount(); ++i)
	{
		CObject* child = getChild(i);
		// Allocations are keyed by index, so a later one with the same index replaces the earlier.
		if (auto* alloc = dynamic_cast<CAudioParamAllocDef*>(child))
			allocsByIndex[alloc->index] = alloc;
		else if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(child))
			remaps.add(remap);
		else if (auto* storage = dynamic_cast<CAudioParamSharedStorage*>(child))
			sharedStorages.add(CNamedParam{storage, dotted(*storage->paramName)});
		else if (dynamic_cast<CAudioParamFilterDef*>(child) != nullptr)
			paramFilters.add(CNamedParam{child, CString()});
		else if (dynamic_cast<CAudioParamDef*>(child) != nullptr)
			params.add(CNamedParam{child, dotted(child->getShortName())});
		else if (child->getTag().equals("core:object"))
			collectGroup(child);
	}
	return nullptr;
}

// Groups go one level deep: a group inside a group is skipped, as are allocations and remaps. A
// parameter "gain" in group "eq" is stored as ".eq.gain"; a filter gets only the prefix ".eq".
void CAudioProcessDefBaseInit::collectGroup(CObject* group)
{
	const CString prefix = dotted(group->getShortName());
	for (int i = 0; i < group->getChildCount(); ++i)
	{
		CObject* child = group->getChild(i);
		if (auto* storage = dynamic_cast<CAudioParamSharedStorage*>(child))
			sharedStorages.add(CNamedParam{storage, prefix + dotted(*storage->paramName)});
		else if (dynamic_cast<CAudioParamDef*>(child) != nullptr)
			params.add(CNamedParam{child, prefix + dotted(child->getShortName())});
		else if (dynamic_cast<CAudioParamFilterDef*>(child) != nullptr)
			paramFilters.add(CNamedParam{child, prefix});
	}
}

void CAudioProcessDefBaseInit::createParams(const CString& processName, CAudioParamCollector* collector) const
{
	for (const CNamedParam* entry : params)
	{
		const auto* def = static_cast<const CAudioParamDef*>(entry->definition);
		if (!def->getInfo().isGlobal)
			continue;
		const CString fullName = processName + entry->name;
		// No parameter is created under a name that a remap has replaced, which is why the remaps
		// must be in the collector by now.
		if (collector->isRemapped(fullName))
			continue;
		collector->getParam(fullName)->setInfo(&def->getInfo(), nullptr, CAudioParamApplyContext{nullptr, nullptr, true});
	}
	for (const CNamedParam* entry : sharedStorages)
	{
		const auto* storage = static_cast<const CAudioParamSharedStorage*>(entry->definition);
		collector->addSharedParam(processName + entry->name, storage->store, *storage->dataName);
	}
}

// For process "a.b.c", "/x.y" gives "x.y", "gain" gives "a.b.c.gain", "^^gain" drops two levels to
// give "a.gain", and "^" alone gives "a.b".
CString CAudioProcessDefBaseInit::resolveParamName(const CString& name, const CString& processName)
{
	if (name.length() > 0 && name.charAt(0) == U'/')
		return name.substring(1);
	CString base = processName;
	int start = 0;
	while (start < name.length() && name.charAt(start) == U'^')
	{
		// With no dot left, the base becomes empty and further carets change nothing.
		const int dot = base.findLast(".");
		base = dot >= 0 ? base.substring(0, dot) : CString();
		++start;
	}
	if (start == name.length())
		return base;
	if (name.charAt(start) == U'.')
		return base + name.substring(start);
	return base + "." + name.substring(start);
}

} // namespace zem

#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CPtrList.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamRemapDef;

// The initialisation part of audio process definitions: collects the parameter-related
// children (allocations, remaps, shared storages, filters, parameter definitions, one level of
// "core:object" groups) that every process built from the definition uses.
class CAudioProcessDefBaseInit : public CObject
{
public:
	// A definition object of the shared tree with its name relative to the process ("." and
	// the name, or ".", the group and the name); for a filter, the prefix.
	struct CNamedParam
	{
		CObject* definition = nullptr;
		CString name;
	};

	[[nodiscard]] CErrorChain* initChilds() override;

	// A leading "/" makes the name absolute, each leading "^" drops one dotted level of the
	// process's full name, and the rest is appended ("." added unless the rest starts with one).
	static CString resolveParamName(const CString& name, const CString& processName);
	// Main thread, while an instance is built: the global parameter definitions (unless their
	// name is remapped) and the shared storages become parameters of the collector.
	void createParams(const CString& processName, CAudioParamCollector* collector) const;

	CTreeMap<std::int32_t, CAudioParamAllocDef*> allocsByIndex;
	CArray<CAudioParamRemapDef*> remaps;
	CPtrList<CNamedParam> sharedStorages;
	CPtrList<CNamedParam> paramFilters;
	CPtrList<CNamedParam> params;

private:
	void collectGroup(CObject* group);
};

} // namespace zem

#pragma once

#include "Core/CObject.h"
#include "Core/CStringList.h"

namespace zem {

class CAudioParamFilter;

// A parameter filter of a process definition: its source and destination names ("src", "dst",
// relative to the process). Each process instance makes its own filter from it.
class CAudioParamFilterDef : public CObject
{
public:
	[[nodiscard]] CErrorChain* init() override;
	// A new filter of this definition's kind, not yet initialised.
	virtual CAudioParamFilter* createFilter() const = 0;

	const CStringList& getSrcNames() const { return m_srcNames; }
	const CStringList& getDstNames() const { return m_dstNames; }

private:
	CStringList m_srcNames;
	CStringList m_dstNames;
};

} // namespace zem

#pragma once

#include "Core/CPtrList.h"
#include "Core/CObject.h"

namespace zem {

// "audio:param-remap": parameter names a process uses, redirected to the parameters that
// supply them. Pairs come from "orig"/"new" and from "content" children ("a = b; c = d;").
class CAudioParamRemapDef : public CObject
{
public:
	struct CPair
	{
		CString origName;
		CString newName;
	};

	[[nodiscard]] CErrorChain* initChilds() override;

	// Splits one "content" value into pairs; false at the first entry that is not "name = name".
	static bool parseRemaps(const CString& text, CPtrList<CPair>& pairs);

	CPtrList<CPair> remaps;
};

} // namespace zem

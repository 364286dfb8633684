#pragma once

#include "Core/CObject.h"

namespace zem {

class CAppData;

// "audio:param-shared-storage": keeps a parameter's value in application data at a scope, so
// that every instance shares it and it outlives the host's run.
class CAudioParamSharedStorage : public CObject
{
public:
	[[nodiscard]] CErrorChain* init() override;

	// The attributes' own texts: live as long as this object.
	const CString* paramName = &emptyString;
	const CString* dataName = &emptyString;
	CAppData* store = nullptr;
};

} // namespace zem

#pragma once

#include "Core/CObject.h"

namespace zem {

class CImageSetObject : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* attrFile(CAttrValue& /*value*/) { return nullptr; }
};

} // namespace zem

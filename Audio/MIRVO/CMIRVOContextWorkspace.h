#pragma once

#include "Core/CCheckedObject.h"

namespace zem {

// Per-instance working data kept by the kernel context (CBucketTable) under an integer key and
// destroyed with it. Key 65535 holds the filter workspace of the filter generators.
class CMIRVOContextWorkspace : public CCheckedObject
{
public:
	CMIRVOContextWorkspace() = default;
	~CMIRVOContextWorkspace() override = default;
	CMIRVOContextWorkspace(const CMIRVOContextWorkspace&) = delete;
	CMIRVOContextWorkspace& operator=(const CMIRVOContextWorkspace&) = delete;
};

} // namespace zem

#pragma once

#include "Core/CCheckedObject.h"

namespace zem {

class CErrorChain;
class CInputStream;
struct CAudioParamValueBlock;

// An editor object that follows one parameter through the interface client (main thread).
class CParamInterfaceParamListener : public CCheckedObject
{
public:
	// "update-param-info" arrived: reads exactly the description part (the has-description flag
	// and, when set, the description record) from the stream; the client reads the rest.
	[[nodiscard]] virtual CErrorChain* onParamInfo(CInputStream& stream) = 0;
	// Values of the parameter changed; the block points into memory that lives for the call.
	[[nodiscard]] virtual CErrorChain* onParamUpdate(const CAudioParamValueBlock& block) = 0;
};

} // namespace zem

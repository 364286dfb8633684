#pragma once

namespace zem {

class CAttrMap;
class CErrorChain;
class CObject;

// One entry of a class's event map: a handler of the object alone or one that also takes the
// event's parameters; takesParams tells which of the two is set.
struct CEventHandler
{
	using FHandler = CErrorChain* (*)(CObject* object);
	using FParamHandler = CErrorChain* (*)(CObject* object, CAttrMap& params);

	FHandler handler = nullptr;
	FParamHandler paramHandler = nullptr;
	bool takesParams = false;
};

} // namespace zem

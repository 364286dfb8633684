#pragma once

#include "Core/CArray.h"
#include "Core/CRecursiveMutex.h"


namespace zem {

class CAudioParam;

// Parameters connected through filters share one mutex, taken before any member's own: a
// change of one source locks the other sources and the destinations, so two threads changing
// two sources of one filter would otherwise lock in opposite orders.
struct CAudioParamNetwork
{
	CRecursiveMutex mutex;
	CArray<CAudioParam*> members;
};

} // namespace zem

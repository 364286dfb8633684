#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>
#include <initializer_list>

namespace zem {

class CAudioFilterGenArray;
class CAudioModule;
class CAudioParamStorage;

// The one-time set-up the filter modules share, run in a module's first init.

// The generator array of the owner's "gen-array"; null (with the error chain and the line "The
// 'gen-array' '%s' not found." logged) when it names none.
CAudioFilterGenArray* resolveGenArray(const CAudioModule& module);
// Every allocation of the owner's definition in key order, except the `skipped` names, becomes a
// generator value: its position in `names`, its binding in `params`, its change flag `flag`.
void registerGeneratorParams(CAudioModule& module, std::initializer_list<const char*> skipped,
	CTreeMap<CString, std::int32_t>& names, CArray<const CAudioParamStorage*>& params, std::uint8_t* flag);

} // namespace zem

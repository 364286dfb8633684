#pragma once

#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringList.h"

#include <cstdint>

namespace zem {

class CAudioParamConverter;

// What the system knows about a parameter: element format, converters and ranges per
// component, state names, switch values and default values.
class CAudioParamInfo
{
public:
	std::int32_t elementSize = 1;
	std::int32_t dataType = 0;
	bool isSingleGroup = false;
	bool isSingleElement = false;
	bool isGlobal = false;
	bool isStorable = false;
	bool isPersistent = false;
	CString visualName;
	CString name;
	CString paramRegistry;
	CStringList converterNames;
	// Objects of the shared tree, not owned.
	CArray<CAudioParamConverter*> converters;
	CArray<double> maxValues;
	CArray<double> minValues;
	CStringList stateNames;
	CStringList stateShortNames;
	CArray<double> switchValues;
	CStringList switchNames;
	CAudioParamStorage defValues;
};

} // namespace zem

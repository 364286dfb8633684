#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CInputStream;
class COutputStream;

// Data types of parameter values: real numbers are stored as they are; strings and raw byte
// blocks are stored as indices of items in a CAudioParamData.
enum : std::int32_t
{
	kParamDataReal = 0,
	kParamDataString = 1,
	kParamDataRaw = 2,
};

// One typed value of a parameter data set; owned by its set.
class CAudioParamDataItem : public CCheckedObject
{
public:
	// A new item of the same kind holding a copy of the payload.
	virtual CAudioParamDataItem* clone() const = 0;
	[[nodiscard]] virtual CErrorChain* save(COutputStream& stream) const = 0;
	[[nodiscard]] virtual CErrorChain* load(CInputStream& stream) = 0;
	virtual std::int32_t getDataType() const = 0;
};

} // namespace zem

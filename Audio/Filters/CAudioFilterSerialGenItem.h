#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"

namespace zem {

class CAudioFilterGen;

// "audio:fltgen-serial-item": one member of a serial generator: "fltgen" (required) and the
// per-position factors "adjust" and exponents "adjust-pow" (missing positions count as 1).
class CAudioFilterSerialGenItem : public CObject
{
public:
	[[nodiscard]] CErrorChain* init() override;

	CAudioFilterGen* generator = nullptr;
	CArray<double> adjust;
	CArray<double> adjustPow;
};

} // namespace zem

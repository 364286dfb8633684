#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

// "audio:process-bypass-state": a condition on one parameter (optionally and a second one)
// that takes the children and links naming its id out of their container's graph.
class CAudioProcessBypassStateDef : public CObject
{
public:
	// "[low;high]" or "(low;high;step)" in whole steps; "*" leaves an end open.
	struct CRange
	{
		bool isValid = false;
		std::int32_t low = 0;
		bool lowUnbounded = false;
		bool lowInclusive = false;
		std::int32_t high = 0;
		bool highUnbounded = false;
		bool highInclusive = false;
		double step = 0.0;

		bool contains(double value) const;
	};

	[[nodiscard]] CErrorChain* init() override;

	static bool parseRange(CRange& range, const CString& text);
	bool matchesRanges(double value, double andValue) const;
	// Whether the state is active for the bound value of "param" and of "and-param".
	bool isActiveFor(double value, double andValue) const;

	std::int32_t id = 0;
	CString param;
	double value = 0.0;
	CRange range;
	CString andParam;
	double andValue = 0.0;
	CRange andRange;
	bool isInverted = false;
};

} // namespace zem

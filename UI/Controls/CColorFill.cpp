#include "UI/Controls/CColorFill.h"

namespace zem {

void CColorFill::draw(CSector& sector)
{
	// Full strength of the ramp; a colour without a ramp yet fills white.
	fillRegion(sector, 0, color, CColor::kRampEntries - 1);
}

} // namespace zem

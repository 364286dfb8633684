#include "UI/Controls/CControlSurfaceSelection.h"

namespace zem {

bool CControlSurfaceSelection::contains(const CPointRef& ref) const
{
	for (const CPointRef& selected : points)
		if (selected == ref)
			return true;
	return false;
}

void CControlSurfaceSelection::add(const CPointRef& ref)
{
	if (!contains(ref))
		points.add(ref);
}

} // namespace zem

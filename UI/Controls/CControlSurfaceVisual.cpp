#include "UI/Controls/CControlSurfaceVisual.h"

#include "Core/CErrorChain.h"

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceVisual");

namespace zem {

CErrorChain* CControlSurfaceVisual::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CControlSurfaceEvents::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	plotX = total.x;
	plotY = total.y;
	plotWidth = total.width;
	plotHeight = total.height;
	return ZEM_PASS_UP_OBJ(rebuildPointViews(), getFullName());
}

} // namespace zem

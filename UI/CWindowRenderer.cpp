#include "UI/CWindowRenderer.h"

#include "Core/CErrorChain.h"
#include "UI/CView.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowRenderer");

CView* CWindowRenderer::getRootView() const
{
	return dynamic_cast<CView*>(getParent());
}

CWindowRenderer* CWindowRenderer::getTopOwner()
{
	CWindowRenderer* renderer = this;
	// Bounded: a tree that names its own ancestors' windows cannot loop forever.
	for (int step = 0; step < kMaxReferenceSteps; ++step)
	{
		CView* root = renderer->getRootView();
		// A root view's parent object is a view of the owner window (its parent view link is null).
		auto* holder = root != nullptr ? dynamic_cast<CView*>(root->getParent()) : nullptr;
		CWindowRenderer* owner = holder != nullptr ? holder->getWindowRenderer() : nullptr;
		if (owner == nullptr || owner == renderer)
			break;
		renderer = owner;
	}
	return renderer;
}

CErrorChain* CWindowRenderer::updateActualPosition(bool computeOnly)
{
	if (computeOnly)
		return nullptr;
	if (CErrorChain* error = setAttrDouble(CString("actual-x"), actualX, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setAttrDouble(CString("actual-y"), actualY, false), getFullName());
}

} // namespace zem

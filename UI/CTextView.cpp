#include "UI/CTextView.h"

#include "Core/CErrorChain.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CTextView");

CErrorChain* CTextView::onFocus(CAttrMap& params)
{
	if (CErrorChain* error = CView::onFocus(params))
		return ZEM_PASS_UP(error);
	CWindowRenderer* window = getWindowRenderer();
	const CWindowSharedData* shared = getSharedData();
	if (window != nullptr && shared != nullptr)
		window->keyFocusTime = shared->frameTime;
	return nullptr;
}

} // namespace zem

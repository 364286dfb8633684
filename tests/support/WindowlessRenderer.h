#pragma once

// A real window renderer that opens no window and stays where the test puts it: the window the
// views of a headless test tree route focus, pointer and keys through.
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "support/TestTags.h"

namespace zem_test {

class CWindowlessRenderer : public zem::CWindowRenderer
{
public:
	zem::CErrorChain* init() override
	{
		if (zem::CErrorChain* error = zem::CObject::init())
			return error;
		sharedData.bind(this, zem::CString("ui.window-shared-data"), zem::emptyString, nullptr, zem::emptyString);
		rootView = getRootView();
		isHelperWindow = rootView->getAttrBool("is-helper-window");
		return nullptr;
	}
	zem::CErrorChain* postInit() override { return zem::CObject::postInit(); }
	zem::CErrorChain* initChilds() override { return zem::CObject::initChilds(); }
	void detachFromParent() override { zem::CObject::detachFromParent(); }
	zem::CErrorChain* onContentReady() override { return nullptr; }
	zem::CErrorChain* updateActualPosition(bool) override { return nullptr; }
};

// Registers it under the tag with the window renderer's attributes and events.
inline void registerWindowlessRenderer(const char* tag)
{
	registerTag(tag, &createObject<CWindowlessRenderer>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:window-renderer"))->descriptor;
	});
}

} // namespace zem_test

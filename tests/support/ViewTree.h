#pragma once

// View trees for tests and benchmarks: the plug-in's tags, test tags for the window's shared
// data and palette, and trees loaded from XML text with their whole lifecycle.
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "KespCompressor/CCreatorTables.h"
#include "UI/CDynamicPalette.h"
#include "UI/CStdEventBridge.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowSharedData.h"
#include "support/ResourceBlobs.h"
#include "support/TestTags.h"
#include "tools/zemxmlc/CXmlCompiler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zem_test {

// Registers a view class of a test under the tag with every handler of "ui:view".
template <typename T>
void registerViewTag(const char* tag)
{
	if (zem::CClassRegistry::findCreator(zem::CString(tag)) != nullptr)
		return;
	if (zem::CClassRegistry::findCreator(zem::CString("ui:view")) == nullptr)
		zem::CCreatorTables::registerAll();
	registerTag(tag, &createObject<T>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:view"))->descriptor;
	});
}

inline void registerViewTreeTags()
{
	if (zem::CClassRegistry::findCreator(zem::CString("core:object")) == nullptr)
		zem::CCreatorTables::registerAll();
	if (zem::CClassRegistry::findCreator(zem::CString("test:window-shared-data")) == nullptr)
	{
		registerTag("test:window-shared-data", &createObject<zem::CWindowSharedData>, nullptr);
		registerTag("test:palette", &createObject<zem::CDynamicPalette>, nullptr);
	}
}

// An event-bridge root holding the objects a view finds in its tree ("ui.window-shared-data", "ui.palette", the
// update-timer group template) followed by the
// given elements, all below a new root. The first error line goes to error (empty on success).
// sharedDataBody goes inside the shared data (a window opener, a closer), uiBody inside "ui".
inline zem::CObject* loadViewTree(const std::string& name, const std::string& body, std::string& error,
	const std::string& sharedDataBody = "", const std::string& uiBody = "")
{
	registerViewTreeTags();
	const std::string xml = "<core:object><core:object name='ui'>"
							"<test:window-shared-data name='window-shared-data'>" +
		sharedDataBody + "</test:window-shared-data>"
		  "<test:palette name='palette' color-list='.color-list'><ui:value-list-manual name='color-list'/></test:palette>"
		  "<template name='ui:update-timer-group'><ui:update-timer-group/></template>" +
		uiBody + "</core:object>" + body +
		"</core:object>";
	std::vector<std::uint8_t> compiled;
	error.clear();
	if (!zem::tools::CXmlCompiler().compile(xml, compiled, error))
		return nullptr;
	registerBlob(name, compiled);
	// The root is the editor's event bridge, so that listeners below it hear events.
	zem::CObject* root = zem::zemNew<zem::CStdEventBridge>();
	root->initRoot(zem::zemNew<zem::CEventRegistry>());
	zem::CErrorChain* chain = root->loadXMLData(zem::CString(name.c_str()), true);
	if (chain != nullptr)
	{
		error = zem::CErrorChain::getText(chain).toNarrow().c_str();
		error = error.substr(0, error.find('\n'));
		zem::CErrorChain::release(chain);
	}
	return root;
}

// While it lives, trees stay writable after initChilds (a tree becomes read-only when no
// shared object exists: it is then taken for the shared tree itself).
class CSharedObjectScope
{
public:
	CSharedObjectScope() : m_previous(zem::CObject::sharedObject())
	{
		if (m_previous == nullptr)
		{
			m_placeholder = zem::zemNew<zem::CObject>();
			m_placeholder->initRoot();
			zem::CObject::setSharedObject(m_placeholder);
		}
	}
	~CSharedObjectScope()
	{
		if (m_placeholder == nullptr)
			return;
		zem::CObject::setSharedObject(m_previous);
		m_placeholder->release();
	}
	CSharedObjectScope(const CSharedObjectScope&) = delete;
	CSharedObjectScope& operator=(const CSharedObjectScope&) = delete;

private:
	zem::CObject* m_previous;
	zem::CObject* m_placeholder = nullptr;
};

template <typename T = zem::CView>
T* findIn(const zem::CObject* root, const char* path);

// A view tree loaded by loadViewTree for the length of a test, writable after its init; the
// first error line is in `error`.
struct CLoadedViewTree
{
	CLoadedViewTree(const std::string& body, const char* name) { root = loadViewTree(name, body, error); }
	~CLoadedViewTree()
	{
		if (root != nullptr)
			root->release();
	}
	CLoadedViewTree(const CLoadedViewTree&) = delete;
	CLoadedViewTree& operator=(const CLoadedViewTree&) = delete;
	zem::CView* view(const char* path) const { return findIn(root, path); }

	CSharedObjectScope shared;
	zem::CObject* root = nullptr;
	std::string error;
};

template <typename T>
T* findIn(const zem::CObject* root, const char* path)
{
	return dynamic_cast<T*>(root->findObject(zem::CString(path)));
}

inline zem::CDynamicPalette* paletteOf(const zem::CObject* root)
{
	return findIn<zem::CDynamicPalette>(root, "ui.palette");
}

inline zem::CWindowSharedData* sharedDataOf(const zem::CObject* root)
{
	return findIn<zem::CWindowSharedData>(root, "ui.window-shared-data");
}

// An overlay at (x, y) of the given size inside its parent, in logical units (device pixels
// at view scale 1).
inline void placeView(zem::CView* view, double x, double y, double width, double height)
{
	zem::CViewArea* area = view->viewArea();
	area->setPlacement(zem::CViewArea::PlacementOverlay);
	area->setOuterBorderLeft(x);
	area->setOuterBorderTop(y);
	area->setWidth(width);
	area->setHeight(height);
}

} // namespace zem_test

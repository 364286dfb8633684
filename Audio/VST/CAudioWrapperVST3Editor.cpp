#include "Audio/VST/CAudioWrapperVST3Editor.h"

#include "Audio/VST/CVSTEngine.h"
#include "Audio/VST/CVSTRunLoopBridge.h"

#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CString.h"
#include "Core/CSystem.h"
#include "Platform/CNativeHostFrame.h"
#include "Platform/CNativeWindow.h"
#include "UI/CFileDialog.h"
#include "UI/CWindowRenderer.h"

#include <cstdint>

#include <cstdio>
#include <cstring>

namespace zem {

using namespace vst;

namespace {

// The editor's window asks the host to size its window to the editor's new size; the host
// answers through the view's onSize.
class CFrameResizer final : public CNativeHostFrame
{
public:
	CFrameResizer(IPlugView* view, IPlugFrame* const& frame) : m_view(view), m_frame(frame) {}
	void resizeView(int width, int height) override
	{
		ViewRect rect{0, 0, width, height};
		if (m_frame != nullptr)
			m_frame->resizeView(m_view, &rect);
	}

private:
	IPlugView* m_view;
	IPlugFrame* const& m_frame;
};

unsigned long windowIdOf(void* parent)
{
	return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parent));
}

} // namespace

CAudioWrapperVST3Editor::CAudioWrapperVST3Editor(FUnknown* controller, CVSTEngine* engine, const ViewRect& rect)
	: m_controller(controller), m_engine(engine), m_rect(rect)
{
	m_instanceRoot = m_engine != nullptr ? m_engine->instanceRoot() : nullptr;
	if (m_controller != nullptr)
		m_controller->addRef();
}

CAudioWrapperVST3Editor::~CAudioWrapperVST3Editor()
{
	releaseTree();
	setFrame(nullptr);
	if (m_controller != nullptr)
		m_controller->release();
}

bool CAudioWrapperVST3Editor::hasDefinition()
{
	return CResourceReader::findResource(CString(kDefinition)) != nullptr;
}

tresult CAudioWrapperVST3Editor::queryInterface(const char* iidBytes, void** obj)
{
	if (obj == nullptr)
		return kInvalidArgument;
	void* found = nullptr;
	if (FUnknown::iid.matches(iidBytes) || IPlugView::iid.matches(iidBytes))
		found = static_cast<IPlugView*>(this);
	else if (IPlugViewContentScaleSupport::iid.matches(iidBytes))
		found = static_cast<IPlugViewContentScaleSupport*>(this);
	*obj = found;
	if (found == nullptr)
		return kNoInterface;
	addReference();
	return kResultOk;
}

tresult CAudioWrapperVST3Editor::isPlatformTypeSupported(FIDString type)
{
	return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::attached(void* parent, FIDString type)
{
	if (m_uiRoot != nullptr || isPlatformTypeSupported(type) != kResultTrue || parent == nullptr)
		return kResultFalse;
	if (theApplication == nullptr || !hasDefinition())
		return kResultFalse;
	// Opened again after removed: the frame's loop drives the editor again.
	attachRunLoop();
	CObject* root = nullptr;
	if (CErrorChain* error = theApplication->initRootObject(root, CString()))
	{
		CSystem::showErrorMessage(&error);
		return kResultFalse;
	}
	m_parent = parent;
	m_uiRoot = root;
	m_hostFrame = new CFrameResizer(this, m_frame);
	CNativeHostFrame::set(windowIdOf(parent), m_hostFrame);
	// Attribute errors are logged only: the editor may still open without one of them. The
	// view takes no content scale from the host (setContentScaleFactor declines it), so the
	// editor is told there is none: its windows then follow the user's stored scale, also when
	// the user changes it while they are open.
	CErrorChain* errors[] = {root->setAttrInt(CString("IsVST3"), 1, true),
		root->setAttrPtr(CString("BaseConnectorRootPtr"), &m_instanceRoot, true),
		root->setAttrPtr(CString("ParentWindow"), parent, true),
		root->setAttrDouble(CString("VisualScale"), kNoHostScale, true),
		root->setAttr(CString("plugin-tech"), CString(kPluginTech), true)};
	for (CErrorChain* error : errors)
		if (error != nullptr)
			CErrorChain::logAndRelease(error);
	if (CErrorChain* error = root->loadXMLData(CString(kDefinition), true))
	{
		CSystem::showErrorMessage(&error);
		releaseTree();
		return kResultFalse;
	}
	m_windowRenderer = root->findObject(CString("ui.main-window.window-renderer"));
	if (m_windowRenderer == nullptr)
	{
		releaseTree();
		return kResultFalse;
	}
	char line[96];
	std::snprintf(line, sizeof line, "Editor attached: %s 0x%lx", type, windowIdOf(parent));
	writeLog(line);
	return kResultOk;
}

void CAudioWrapperVST3Editor::releaseTree()
{
	if (m_uiRoot != nullptr)
	{
		// A file panel still open for this editor has nobody left to answer.
		CFileDialog::shared().cancelForRegistry(m_uiRoot->getEventRegistryId());
		m_uiRoot->release();
	}
	if (m_hostFrame != nullptr)
		CNativeHostFrame::set(windowIdOf(m_parent), nullptr);
	delete m_hostFrame;
	m_hostFrame = nullptr;
	m_uiRoot = nullptr;
	m_windowRenderer = nullptr;
	m_parent = nullptr;
}

tresult CAudioWrapperVST3Editor::removed()
{
	// As when the host destroys its window: the editor hears "close-window" and closes.
	if (m_parent != nullptr)
		CNativeWindow::closeEmbeddedIn(windowIdOf(m_parent));
	releaseTree();
	// A host may stop running the frame's loop once the editor is closed, and keep the view.
	detachRunLoop();
	writeLog("Editor removed");
	return kResultOk;
}

tresult CAudioWrapperVST3Editor::onWheel(float distance)
{
	// A wheel the host caught instead of the editor's own window. Looked up by name: a closed
	// window's tree is released while the view lives on.
	auto* renderer = m_uiRoot != nullptr
		? dynamic_cast<CWindowRenderer*>(m_uiRoot->findObject(CString("ui.main-window.window-renderer")))
		: nullptr;
	if (renderer == nullptr)
		return kResultFalse;
	return renderer->onHostMouseWheel(distance < 0.0f) ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::getSize(ViewRect* size)
{
	if (size == nullptr)
		return kInvalidArgument;
	*size = m_rect;
	return kResultOk;
}

tresult CAudioWrapperVST3Editor::onSize(ViewRect* newSize)
{
	if (newSize == nullptr)
		return kInvalidArgument;
	// Kept by the engine only when the editor is resizable.
	if (m_engine != nullptr)
		m_engine->setEditorSize(newSize->right - newSize->left, newSize->bottom - newSize->top);
	m_rect = *newSize;
	return kResultOk;
}

tresult CAudioWrapperVST3Editor::canResize()
{
	return m_engine != nullptr && m_engine->isEditorResizable() ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::setFrame(IPlugFrame* frame)
{
	if (frame != nullptr)
		frame->addRef();
	detachRunLoop();
	if (m_frame != nullptr)
		m_frame->release();
	m_frame = frame;
	attachRunLoop();
	return kResultOk;
}

void CAudioWrapperVST3Editor::attachRunLoop()
{
	// Hosts hand their UI run loop to the view through its frame.
	if (m_frame != nullptr && !m_isRunLoopAttached)
		m_isRunLoopAttached = CVSTRunLoopBridge::attach(this, m_frame);
}

void CAudioWrapperVST3Editor::detachRunLoop()
{
	if (m_isRunLoopAttached)
		CVSTRunLoopBridge::detach(this);
	m_isRunLoopAttached = false;
}

// Narrower or lower rectangles grow to the minimum (answer true); without a minimum any rectangle
// stays as it is (answer false). There is no maximum.
tresult CAudioWrapperVST3Editor::checkSizeConstraint(ViewRect* rect)
{
	if (rect == nullptr)
		return kInvalidArgument;
	int32 width = 0;
	int32 height = 0;
	if (m_engine == nullptr || !m_engine->minEditorSize(width, height))
		return kResultFalse;
	if (rect->right - rect->left < width)
		rect->right = rect->left + width;
	if (rect->bottom - rect->top < height)
		rect->bottom = rect->top + height;
	return kResultTrue;
}

tresult CAudioWrapperVST3Editor::setContentScaleFactor(float)
{
	// The renderer follows the screen's scale itself.
	return kResultFalse;
}

} // namespace zem

#pragma once

#include "Audio/VST/CVSTObject.h"
#include "Audio/VST/VSTInterfaces.h"

namespace zem {

class CNativeHostFrame;
class CObject;
class CVSTEngine;

// The editor view the host embeds: on attach it builds the editor's object tree from
// "UserInterface.xml" under a root that knows the host's parent window (an X11 window id), the
// scale and the instance; detaching releases the tree and its window. Main thread only.
class CAudioWrapperVST3Editor final : public vst::IPlugView,
									  public vst::IPlugViewContentScaleSupport,
									  public CVSTObject
{
public:
	using tresult = vst::tresult;

	static constexpr const char* kDefinition = "UserInterface.xml";
	static constexpr const char* kPluginTech = "VST3 PlugIn Technology by Steinberg";

	// The editor's "VisualScale": the host gave no content scale of its own.
	static constexpr double kNoHostScale = 0.0;

	// Keeps a reference to the controller, which owns the engine, for its lifetime. The engine
	// (may be null) holds the editor's size rules and the instance the editor connects to.
	CAudioWrapperVST3Editor(vst::FUnknown* controller, CVSTEngine* engine, const vst::ViewRect& rect);

	// Whether the editor's definition is part of this build.
	static bool hasDefinition();

	tresult queryInterface(const char* iidBytes, void** obj) override;
	ZEM_VST_REFERENCE_COUNTING

	tresult isPlatformTypeSupported(vst::FIDString type) override;
	tresult attached(void* parent, vst::FIDString type) override;
	tresult removed() override;
	tresult onWheel(float distance) override;
	tresult onKeyDown(vst::char16, vst::int16, vst::int16) override { return vst::kResultFalse; }
	tresult onKeyUp(vst::char16, vst::int16, vst::int16) override { return vst::kResultFalse; }
	tresult getSize(vst::ViewRect* size) override;
	tresult onSize(vst::ViewRect* newSize) override;
	tresult onFocus(vst::TBool) override { return vst::kResultFalse; }
	tresult setFrame(vst::IPlugFrame* frame) override;
	// True only when the engine's editor is resizable.
	tresult canResize() override;
	tresult checkSizeConstraint(vst::ViewRect* rect) override;
	tresult setContentScaleFactor(float factor) override;

	bool isAttached() const { return m_uiRoot != nullptr; }
	// The editor's tree while attached, else null.
	CObject* uiRoot() const { return m_uiRoot; }

private:
	~CAudioWrapperVST3Editor() override;

	void releaseTree();
	// The frame's run loop drives the module from setFrame or attached until removed or the frame
	// goes.
	void attachRunLoop();
	void detachRunLoop();

	vst::FUnknown* m_controller;
	CVSTEngine* m_engine;
	vst::IPlugFrame* m_frame = nullptr;
	// The frame's run loop is offered to drive the module's main loop (the host context may
	// offer none).
	bool m_isRunLoopAttached = false;
	// How the embedded window asks the host for its size (through the frame), while attached.
	CNativeHostFrame* m_hostFrame = nullptr;
	vst::ViewRect m_rect;
	void* m_parent = nullptr;
	CObject* m_uiRoot = nullptr;
	CObject* m_windowRenderer = nullptr;
	// What the editor's connector reads to reach this instance's audio side.
	CObject* m_instanceRoot = nullptr;
};

} // namespace zem

#pragma once

// A value control over a recording interface client, for the tests of the value controller and
// of the controls built on it: "test:param-control" forwards its press, moves, release and wheel
// to its child "ui-param-controller", inside a main window whose renderer receives pointer events
// as the platform layer hands them over. No test framework here.
#include "Core/CApplication.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "Platform/CNativeWindow.h"
#include "UI/Controls/CUIParamController.h"
#include "support/ErrorText.h"
#include "support/FakeWindow.h"
#include "support/LogCapture.h"
#include "support/RecordingConnector.h"
#include "support/SharedDataScope.h"
#include "support/UIParamTree.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"
#include "support/WindowlessRenderer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// A value control as the knobs and sliders are: it handles the mouse itself and forwards press,
// moves, release and wheel to its child "ui-param-controller". "is-clamp" is passed to every
// move; the drag runs on element "element". The UI parameter "param" below it reports here.
class CParamControl : public zem::CView, public zem::CUIParamUpdateHandler
{
public:
	zem::CUIParamController* controller() const
	{
		return dynamic_cast<zem::CUIParamController*>(findChild(zem::CString("ui-param-controller")));
	}
	zem::CErrorChain* onMousePress(zem::CAttrMap&) override
	{
		controller()->startDrag(1, getAttrInt("element"), 1, nullptr, false, false);
		return nullptr;
	}
	zem::CErrorChain* onMouseMove(zem::CAttrMap& params) override
	{
		controller()->advanceDrag(isSet(params, "is-shift"), false, getAttrBool("is-clamp"));
		return nullptr;
	}
	zem::CErrorChain* onMouseRelease(zem::CAttrMap&) override
	{
		controller()->finishDrag();
		return nullptr;
	}
	zem::CErrorChain* onMouseWheel(zem::CAttrMap& params) override
	{
		zem::CAttrValue* delta = params.findValueCStr("delta");
		controller()->applyWheel(getAttrInt("element"), 1, isSet(params, "is-shift"), delta != nullptr ? delta->getDouble() : 0.0);
		return nullptr;
	}
	zem::CErrorChain* onMouseEnter() override { return nullptr; }
	zem::CErrorChain* onMouseExit() override { return nullptr; }

private:
	static bool isSet(zem::CAttrMap& params, const char* name)
	{
		zem::CAttrValue* value = params.findValueCStr(name);
		return value != nullptr && value->getBool();
	}
};


inline void registerControlTags()
{
	registerUIParamTestTags();
	registerFakeWindowTags();
	registerViewTag<CParamControl>("test:param-control");
	registerWindowlessRenderer("test:control-renderer");
}

// What one tree is made of: the bridge the control's parameter is on ("gain": 0..1, four groups
// of three elements; "steps": an enumeration 0..4; "pair": two values per element), the
// controller's extra attributes and the stored rows of "gain".
struct CTreeSpec
{
	std::string bridge = "gain";
	std::string controllerAttrs;
	std::vector<std::vector<double>> gainRows = {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}};
	std::string settingsAttrs = "drag-precision='0.8' mouse-wheel-precision='0.5' shift-key-precision='0.5'";
	// More children of the control and of "ui" (templates), and the places.
	std::string knobBody;
	std::string uiBody;
	double windowWidth = 400.0;
	double windowHeight = 400.0;
	double knobX = 150.0;
	double knobY = 200.0;
	double knobSize = 40.0;
};

// A main window at (100, 50) screen points, 400 × 400, with the control "main.knob" at (150, 200),
// 40 × 40, over a recording interface client; group 0 is the current group. "ui.groups" is the
// list of active groups, "main.readout-box.readout" a scale readout.
class CControllerTree
{
public:
	explicit CControllerTree(const CTreeSpec& spec = CTreeSpec())
	{
		registerControlTags();
		const std::string ui = recordingClientXml() + bridgeXml("gain-bridge", "gain") +
			bridgeXml("steps-bridge", "steps") + bridgeXml("pair-bridge", "pair") +
			"<ui:global-settings name='global-settings' " + spec.settingsAttrs + "/>" +
			"<ui:value-list-manual name='groups'/>" + spec.uiBody;
		const std::string body =
			"<ui:view name='main' is-root-view='true' window='main.window-renderer'>"
			"<test:control-renderer name='window-renderer'/>"
			"<test:param-control name='knob' element='0' is-intercepting='true'>"
			"<ui:ui-param name='param' bridge='ui." + spec.bridge + "-bridge' group-selector='0'/>"
			"<ui:ui-param-controller name='ui-param-controller' ui-param='^param' active-audio-groups='ui.groups' "
			"timer-tag='ui:update-timer' " + (spec.controllerAttrs.find("is-vertical") == std::string::npos ? "is-vertical='true' " : "") +
			spec.controllerAttrs + "/>" + spec.knobBody +
			"</test:param-control>"
			"<ui:view name='readout-box' is-hidden='1'><ui:view name='readout'/></ui:view>"
			"</ui:view>";
		root = loadViewTree("test/ui/param-controller" + std::to_string(++made) + ".xml", body, error, "", ui);
		if (!error.empty())
			return;
		connector = dynamic_cast<CRecordingConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
		CParamSpec steps{"Steps"};
		steps.converter = "shared::audio.paramcvt.enum";
		steps.maxValues = {4.0};
		steps.stateNames = {"1X", "2X", "3X", "4X", "5X"};
		CParamSpec pair{"Pair"};
		pair.elementSize = 2;
		connector->describe("gain", CParamSpec{"Gain"}, spec.gainRows);
		connector->describe("steps", steps, {{1.0}});
		connector->describe("pair", pair, {{0.3, 0.6}});
		connector->pollBaseData();
		connector->clear();
		knob = findIn<CParamControl>(root, "main.knob");
		controller = knob->controller();
		param = dynamic_cast<zem::CUIParam*>(root->findObject(zem::CString("main.knob.param")));
		zem::CView* main = findIn(root, "main");
		placeView(knob, spec.knobX, spec.knobY, spec.knobSize, spec.knobSize);
		centerX = spec.knobX + spec.knobSize / 2.0;
		centerY = spec.knobY + spec.knobSize / 2.0;
		window = main->getWindowRenderer();
		window->sectorMap = main->getSectorMap();
		harness = std::make_unique<CViewPaintHarness>(main, 0);
		harness->openWindow(spec.windowWidth, spec.windowHeight, 1.0);
		window->actualX = 100.0;
		window->actualY = 50.0;
	}
	~CControllerTree()
	{
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	CControllerTree(const CControllerTree&) = delete;
	CControllerTree& operator=(const CControllerTree&) = delete;

	// Native pointer events at window points, as the platform layer hands them to the renderer.
	void button(double x, double y, bool down)
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(100 + x);
		params.findOrInsertCStr("y")->value.setDouble(50 + y);
		params.findOrInsertCStr("button")->value.setInt(76);
		params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		note(takeText(window->runEvent(zem::CString("mouse-button"), params)));
		pointerX = x;
		pointerY = y;
	}
	void moveTo(double x, double y, bool shift = false)
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(100 + x);
		params.findOrInsertCStr("y")->value.setDouble(50 + y);
		params.findOrInsertCStr("is-button-l")->value.setInt(1);
		if (shift)
			params.findOrInsertCStr("is-shift")->value.setInt(1);
		note(takeText(window->runEvent(zem::CString("mouse-move"), params)));
		pointerX = x;
		pointerY = y;
	}
	// Pixel by pixel, as a real pointer reports a slow movement.
	void moveBy(double dx, double dy, bool shift = false)
	{
		const int steps = static_cast<int>(std::max(std::abs(dx), std::abs(dy)));
		const double x0 = pointerX, y0 = pointerY;
		for (int i = 1; i <= steps; ++i)
			moveTo(x0 + dx * i / steps, y0 + dy * i / steps, shift);
	}
	void wheel(double delta, bool shift = false)
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(100 + centerX);
		params.findOrInsertCStr("y")->value.setDouble(50 + centerY);
		params.findOrInsertCStr("delta")->value.setDouble(delta);
		if (shift)
			params.findOrInsertCStr("is-shift")->value.setInt(1);
		note(takeText(window->runEvent(zem::CString("mouse-wheel"), params)));
	}
	// A whole drag of the control: press in its middle, the movement, release.
	void drag(double dx, double dy, bool shift = false)
	{
		button(centerX, centerY, true);
		moveBy(dx, dy, shift);
		button(pointerX, pointerY, false);
	}
	double value(std::int32_t group = -1, int index = 0, std::int32_t element = 0) const
	{
		return param->getNormValue(element, group)[index];
	}
	void setGroups(std::initializer_list<const char*> entries)
	{
		zem::CStringList texts;
		for (const char* entry : entries)
			texts.add(zem::CString(entry));
		note(takeText(list()->setValues(texts)));
	}
	zem::CValueList* list() const { return dynamic_cast<zem::CValueList*>(root->findObject(zem::CString("ui.groups"))); }
	zem::CGlobalSettings* settings() const
	{
		return dynamic_cast<zem::CGlobalSettings*>(root->findObject(zem::CString("ui.global-settings")));
	}
	// The change commands sent, as "group:element".
	std::vector<std::string> changes() const
	{
		std::vector<std::string> written;
		for (const CSentCommand* sent : connector->of("change-param"))
			written.push_back(std::to_string(sent->group) + ":" + std::to_string(sent->element));
		return written;
	}
	std::vector<std::string> submitted() const
	{
		std::vector<std::string> labels;
		for (const CSentCommand* sent : connector->of("submit-undo-data"))
			labels.push_back(sent->text);
		return labels;
	}

	// Errors of the events and writes above, one per line; empty when all went through.
	void note(const std::string& text)
	{
		if (!text.empty())
			failures += text + "\n";
	}

	std::string failures;
	static inline int made = 0;
	CSharedDataScope shared;
	CSharedObjectScope writable;
	CLogCapture log;
	zem::CObject* root = nullptr;
	std::string error;
	CRecordingConnector* connector = nullptr;
	CParamControl* knob = nullptr;
	zem::CUIParamController* controller = nullptr;
	zem::CUIParam* param = nullptr;
	zem::CWindowRenderer* window = nullptr;
	std::unique_ptr<CViewPaintHarness> harness;
	double centerX = 0.0;
	double centerY = 0.0;
	double pointerX = 0.0;
	double pointerY = 0.0;
};


inline zem::CView* findViewEndingWith(zem::CObject* object, const std::string& suffix)
{
	const std::string name = text(object->getFullName());
	if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
		if (auto* view = dynamic_cast<zem::CView*>(object))
			return view;
	for (int i = 0; i < object->getChildCount(); ++i)
		if (zem::CView* found = findViewEndingWith(object->getChild(i), suffix))
			return found;
	return nullptr;
}

// The editor ("UserInterface.xml") joined to an instance, headless, with a test control over the
// threshold knob's place ("...threshold.knob.test-control"): its UI parameter "param" on
// "ui.threshold-bridge" in the current group ("ui.groupsel"), its controller made from the
// run-time template. Pointer events go to the main window's renderer as the window delivers them.
// The application's static set-up must have run.
struct CThresholdControlEditor
{
	~CThresholdControlEditor()
	{
		if (root != nullptr)
			root->release();
	}

	// "" or what went wrong.
	std::string open(zem::CObject* instanceRoot)
	{
		registerControlTags();
		std::string failed = takeText(zem::theApplication->initRootObject(root, zem::CString()));
		if (failed.empty())
			failed = takeText(root->setAttrPtr(zem::CString("BaseConnectorRootPtr"), &instanceRoot, true));
		if (failed.empty())
			failed = takeText(root->loadXMLData(zem::CString("UserInterface.xml"), true));
		if (!failed.empty())
			return failed;
		renderer = dynamic_cast<zem::CWindowRenderer*>(root->findObject(zem::CString("ui.main-window.window-renderer")));
		zem::CView* place = findViewEndingWith(root, ".threshold.knob");
		if (renderer == nullptr || place == nullptr)
			return "no threshold knob";
		zem::CAttrMap attrs;
		attrs.findOrInsertCStr("placement")->value.setFromString(zem::CString("full"));
		attrs.findOrInsertCStr("width")->value.setFromString(zem::CString("100%"));
		attrs.findOrInsertCStr("height")->value.setFromString(zem::CString("100%"));
		attrs.findOrInsertCStr("element")->value.setInt(0);
		attrs.findOrInsertCStr("is-intercepting")->value.setBool(true);
		failed = takeText(place->createChild(control, zem::CString("test:param-control"), zem::CString("test-control"), false, nullptr, &attrs));
		zem::CAttrMap paramAttrs;
		paramAttrs.findOrInsertCStr("bridge")->value.setFromString(zem::CString("ui.threshold-bridge"));
		paramAttrs.findOrInsertCStr("group-selector")->value.setFromString(zem::CString("ui.groupsel"));
		zem::CObject* param = nullptr;
		if (failed.empty())
			failed = takeText(control->createChild(param, zem::CString("ui:ui-param"), zem::CString("param"), false, nullptr, &paramAttrs));
		zem::CAttrMap controllerAttrs;
		controllerAttrs.findOrInsertCStr("ui-param")->value.setFromString(zem::CString("^param"));
		zem::CUIParamController* made = nullptr;
		if (failed.empty())
			failed = takeText(control->createChild(made, zem::CString("ui:ui-param-controller"), zem::CString("ui-param-controller"), true, nullptr, &controllerAttrs));
		if (failed.empty())
			failed = takeText(control->getRootView()->updateLayout());
		for (int i = 0; i < 4 && failed.empty(); ++i)
			failed = takeText(renderer->onRenderTimer());
		return failed;
	}
	// A native button ("mouse-button"), move ("mouse-move") or wheel ("mouse-wheel", +1) event at
	// the middle of the control, dy points below it; "" or the renderer's error.
	std::string pointer(const char* event, double dy, bool down) const
	{
		const zem::CIntRect place = control->getDrawRegion(1)->rect;
		const zem::CNativeWindowFrame frame = renderer->nativeWindow->frame();
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(frame.x + place.x + place.width / 2.0);
		params.findOrInsertCStr("y")->value.setDouble(frame.y + place.y + place.height / 2.0 + dy);
		const std::string name(event);
		if (name == "mouse-button")
		{
			params.findOrInsertCStr("button")->value.setInt(76);
			params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		}
		else if (name == "mouse-wheel")
			params.findOrInsertCStr("delta")->value.setDouble(1.0);
		else
			params.findOrInsertCStr("is-button-l")->value.setInt(1);
		return takeText(renderer->runEvent(zem::CString(event), params));
	}

	zem::CObject* root = nullptr;
	zem::CWindowRenderer* renderer = nullptr;
	CParamControl* control = nullptr;
};

} // namespace zem_test

/*
 * Checks which attribute and event names each tag's class descriptor binds, and that the bound
 * handlers work on real objects. CBound reads the names out of a registered descriptor, CExpected
 * builds the same two maps from name lists, and expectBound compares them. The helpers view,
 * frame, button and selector stack those lists the way the classes build on each other. Later
 * tests create objects by tag to check their starting values, set attributes through them, and
 * trace a handler's error back to its table row. Everything goes through descriptor, which makes
 * sure the tables are registered.
 */
#include "KespCompressor/CCreatorTables.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Core/CAttrDoubler.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "UI/CControlArray.h"
#include "UI/CDynamicColor.h"
#include "UI/CGlobalSettings.h"
#include "UI/CIntervalTimer.h"
#include "UI/CUpdateTimer.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/CGraph.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAttrValue;
using zem::CClassDescriptor;
using zem::CClassRegistry;
using zem::CErrorChain;
using zem::CString;
using zem_test::CLogCapture;
using zem_test::takeText;
using zem_test::text;

namespace {

using CNames = std::vector<std::string>;

// Registers the tables on first use, taking the presence of "core:object" as the sign that they
// are already in, since a second registration would report errors. Pass only registered tags: a
// failed EXPECT_NE does not leave the function, and the pointer is dereferenced next.
const CClassDescriptor& descriptor(const char* tag)
{
	if (CClassRegistry::findCreator(CString("core:object")) == nullptr)
	{
		CLogCapture log;
		EXPECT_EQ(zem::CCreatorTables::registerAll(), 0);
	}
	const CClassRegistry::CCreator* creator = CClassRegistry::findCreator(CString(tag));
	EXPECT_NE(creator, nullptr) << tag;
	return *creator->descriptor;
}

// The descriptor call is made for its side effect, so that the tables are registered before the
// lookup. The result is null when the object is not a T. The caller owns it.
template <typename T>
T* create(const char* tag)
{
	descriptor(tag);
	return dynamic_cast<T*>(CClassRegistry::findCreator(CString(tag))->create());
}

// "name" for an event called without its parameters, "name(p)" for one that takes them.
struct CBound
{
	// False would mean a name entered with a null handler. CExpected stores true for every
	// attribute, so such an entry fails the comparison.
	std::map<std::string, bool> attrs;
	// The value tells whether the event takes parameters, so a name bound in the wrong form fails
	// as well.
	std::map<std::string, bool> events;

	static CBound of(const char* tag)
	{
		CBound bound;
		const CClassDescriptor& d = descriptor(tag);
		for (auto* node = d.attrHandlers.first(); node != nullptr; node = d.attrHandlers.next(node))
			bound.attrs[text(node->key)] = node->value != nullptr;
		for (auto* node = d.eventHandlers.first(); node != nullptr; node = d.eventHandlers.next(node))
		{
			const zem::CEventHandler& h = node->value;
			// Exactly one of the two handlers is set, and takesParams tells which.
			EXPECT_EQ(h.handler == nullptr, h.takesParams) << tag << " " << text(node->key);
			// Together with the check above, this rejects an entry with both handlers set and one
			// with neither.
			EXPECT_EQ(h.paramHandler != nullptr, h.takesParams) << tag << " " << text(node->key);
			bound.events[text(node->key)] = h.takesParams;
		}
		return bound;
	}
};

// Builds the expected maps from name lists; "(p)" marks an event that takes parameters.
struct CExpected
{
	std::map<std::string, bool> attrs;
	std::map<std::string, bool> events;

	// Adds to this object and returns it, so calls can be chained. To extend a shared constant,
	// copy it first, as the cases below do.
	CExpected& attr(const CNames& names)
	{
		for (const std::string& name : names)
			attrs[name] = true;
		return *this;
	}
	CExpected& event(const CNames& names)
	{
		// Taken by value because the marker is cut off the name below.
		for (std::string name : names)
		{
			// "focus(p)" becomes "focus" with true, while "blur" stays as it is with false. The
			// length test keeps a bare "(p)" from turning into an empty name.
			const bool params = name.size() > 3 && name.compare(name.size() - 3, 3, "(p)") == 0;
			if (params)
				name.resize(name.size() - 3);
			// Assignment lets a later list override an earlier one, as a class that binds a name
			// again replaces its base's entry.
			events[name] = params;
		}
		return *this;
	}
};

// Every expectation built from object() or view() starts from this event.
const CNames kObjectEvents{"release-child-bridged(p)"};

// These 32 names, "is-click-through" and the five in kViewAttrs make up the 38 attributes checked
// for a view.
const CNames kPlacementAttrs{"alignment-h", "alignment-v", "compact-width", "compact-height", "draw-opacity",
	"inline-alignment-h", "inline-alignment-v", "inner-border", "is-disabled", "is-hidden", "is-inline-vertical",
	"is-new-inline-row", "is-visible", "max-width", "max-height", "min-ratio-x", "min-ratio-y", "min-width",
	"min-height", "offset-x", "offset-y", "opacity", "opaque-border", "outer-border", "placement", "ratio-x",
	"ratio-y", "scroller-width", "scroller-height", "spread", "width", "height"};
const CNames kStateEvents{"set-state(p)", "timer", "unset-state(p)"};
const CNames kInputEvents{"blur", "focus(p)", "key-press(p)", "key-release(p)", "mouse-cancel", "mouse-cancel-r",
	"mouse-enter", "mouse-enter-top", "mouse-exit", "mouse-exit-top", "mouse-top-exit", "mouse-move(p)",
	"mouse-press(p)", "mouse-press-r(p)", "mouse-release(p)", "mouse-release-r(p)", "mouse-wheel(p)",
	"mouse-xbutton-press(p)", "mouse-xbutton-release(p)"};
const CNames kViewAttrs{"color", "debug-area", "image-set", "image-set-range", "is-gradient-animated"};
const CNames kViewEvents{"close-window", "drop-files(p)", "dynamic-palette-updated", "gradient-timer",
	"minimize-window", "pre-close-window(p)", "popup-closed", "popup-created(p)", "popup-result(p)",
	"popup-toggle(p)", "request-view-area-updates"};

// Every name a view answers to through the CView registration chain.
CExpected view()
{
	// Starts from an empty expectation and adds the base lists first. The lists share no name, so
	// the totals are plain sums: 32 + 1 + 5 attributes and 1 + 3 + 19 + 11 events.
	CExpected e;
	e.attr(kPlacementAttrs).attr({"is-click-through"}).attr(kViewAttrs);
	e.event(kObjectEvents).event(kStateEvents).event(kInputEvents).event(kViewEvents);
	return e;
}

CExpected object()
{
	return CExpected().event(kObjectEvents);
}

// A frame differs from a view by one event only, which is also the event used below to show that a
// plain view rejects it.
CExpected frame()
{
	return view().event({"caption-changed"});
}

// Builds on frame, so buttons answer "caption-changed" too.
CExpected button()
{
	return frame()
		.attr({"image-set-index", "is-active", "is-item-list-empty", "is-temp-pushed", "selected-item", "title",
			"ui-style-shadow-hidden"})
		.event({"item-list-updated", "popup-toggle-check-press(p)", "popup-toggle-check-release", "shared-attr-toggle"});
}

// Builds on view and not on frame, so "caption-changed" must be absent from selector tags.
CExpected selector()
{
	return view().attr({"active-button"}).event({"button-released(p)", "button-enter(p)", "button-exit(p)",
		"button-cancelled-r(p)", "button-pressed-r(p)", "button-released-r(p)", "button-xbutton(p)", "rebuild-buttons"});
}

// Compares whole maps, so an unexpected extra name fails just like a missing one.
void expectBound(const char* tag, const CExpected& expected)
{
	const CBound bound = CBound::of(tag);
	EXPECT_EQ(bound.attrs, expected.attrs) << tag;
	EXPECT_EQ(bound.events, expected.events) << tag;
}

// Returns the stored function pointer itself, or null for a name that is not bound, so two tags
// can be compared for sharing one handler.
CClassDescriptor::FAttrHandler attrThunk(const char* tag, const char* name)
{
	CClassDescriptor::FAttrHandler* handler = descriptor(tag).attrHandlers.findValue(CString(name));
	return handler != nullptr ? *handler : nullptr;
}

// Points into the registered descriptor, or is null when the tag does not bind the name.
const zem::CEventHandler* eventEntry(const char* tag, const char* name)
{
	return descriptor(tag).eventHandlers.findValue(CString(name));
}

} // namespace

TEST(CCreatorTables, AudioCoreAndOtherTagsBindTheirNamesAfterTheirBases)
{
	// Lists only the names shared by both ends of a pair of bases; the cases below copy these
	// constants and add what the audio classes bind themselves.
	const CExpected paramInterfaceBase = object().event({"create-undo-data", "remove-undo-data", "submit-undo-data",
		"request-undo-history", "set-undo-history-pos", "listen-param", "unlisten-param", "change-param",
		"reset-param", "listen-registry", "unlisten-registry", "set-current-program", "rename-preset",
		"activate-factory-preset", "activate-preset", "request-preset", "request-bank", "set-default-preset",
		"activate-default-preset", "exchange-shadow-preset", "update-shadow-preset"});
	const CExpected paramInterfaceClient = object().event(
		{"update-undo-history", "update-param-info", "update-param", "update-registry", "registry-data"});

	// The plain object rows matter as much as the long ones: they prove that these tags bind
	// nothing beyond the single object event.
	const std::vector<std::pair<const char*, CExpected>> cases{
		{"core:object", object()},
		{"audio:cvt-gain", object()},
		{"audio:modGain", object()},
		{"audio:process-def", object()},
		{"font", object()},
		{"audio:cvt-enum", object().attr({"is-boolean", "state-names"})},
		{"core:attr-doubler", object().attr({"value"})},
		{"imageset", object().attr({"file"})},
		{"other:param-interface-client-connector-uni",
			object().attr({"fps"}).event({"process-base-data", "timer"})},
		{"audio:interface-base",
			CExpected(paramInterfaceBase).event({"listen-viz", "unlisten-viz", "request-viz-data",
				"request-export-slot-names", "request-internal-channel-count", "request-group-count",
				"request-io-channel-counts", "request-sample-rate", "import-channel-labels"})},
		{"audio:interface-client",
			CExpected(paramInterfaceClient).event({"start-viz", "stop-viz", "clear-client",
				"update-internal-channel-count", "update-group-count", "update-io-channel-counts",
				"update-sample-rate", "registry-data", "viz-data", "export-slot-names", "import-channel-labels"})},
	};
	for (const auto& [tag, expected] : cases)
		expectBound(tag, expected);

	// "registry-data", bound by the base and again by the class, is one entry.
	EXPECT_EQ(descriptor("audio:interface-client").eventHandlers.count(), 16);
	EXPECT_EQ(descriptor("audio:interface-client").attrHandlers.count(), 0);
	// One event from the object, 21 from the base and nine from the class, with no name repeated.
	EXPECT_EQ(descriptor("audio:interface-base").eventHandlers.count(), 31);
}

TEST(CCreatorTables, ViewTagsAnswerEveryNameOfTheViewBases)
{
	// Guards the lists themselves. A name entered twice would collapse into one map entry and
	// lower the total.
	EXPECT_EQ(view().attrs.size(), 38u);
	EXPECT_EQ(view().events.size(), 34u);
	const std::vector<std::pair<const char*, CExpected>> cases{
		{"ui:view", view()},
		{"ui:multichange-display-item", view()},
		{"ui:picture", view()},
		{"ui:color-fill", view()},
		{"ui:frame-base", frame()},
		{"ui:shadow", frame()},
		{"ui:window-drag", frame()},
		{"ui:status-line-controller", frame()},
		{"ui:button-base", button()},
		{"ui:button-ab", button().event({"copy-button-ready"})},
		{"ui:quick-preset-selector",
			button().attr({"forced-title", "forced-title-filter"}).event({"load-preset", "perform-load-preset(p)",
				"perform-save-preset(p)", "save-preset", "shared-banks-update"})},
		{"ui:win-error-message", frame().event({"copy-to-clipboard"})},
		{"ui:knob-labels", view().event({"scale-values-change"})},
		{"ui:selector-fps", selector().attr({"value"})},
		{"ui:selector-shared-attr", selector().attr({"value"})},
		{"ui:level-meter",
			view().attr({"accept-single-band", "is-density-mode", "is-flat"})
				.event({"freeze(p)", "group-change", "min-max-update", "show-ruler-channels(p)"})},
		{"ui:caption", view().attr({"font-name", "text-alignment", "text-alignment-v", "text-color", "title"})},
		{"ui:graph",
			view().attr({"current-alt-filter", "current-alt-group", "current-graph", "is-glued-mode",
				"is-show-all-graphs", "is-sum-ignores-current-graph", "is-sweep-mode", "summary-alt-group"})
				.event({"band-mode-changed(p)", "colorized-bands-enable-changed", "fade-timer",
					"filter-response-change", "group-change", "min-max-freq-update", "min-max-gain-update"})},
		{"ui:multichange-display", frame().attr({"element", "offset-y"})},
	};
	for (const auto& [tag, expected] : cases)
		expectBound(tag, expected);

	// A tag that registers as CView rejects an event only a derived class binds.
	zem::CObject* root = zem::zemNew<zem::CObject>();
	// This object stands at the top of a small tree and is made the root before a child is added
	// to it.
	root->initRoot();
	zem::CObject* picture = nullptr;
	// Creates the child by its tag and hands it back through the last argument. An empty text
	// means no error.
	EXPECT_EQ(takeText(root->addChild(CString("ui:picture"), CString("p"), picture)), "");
	ASSERT_NE(picture, nullptr);
	// Searches for the message inside the text, because the chain may carry more than this one
	// line.
	EXPECT_NE(takeText(picture->runEvent(CString("caption-changed"))).find("Unknown event 'caption-changed'."),
		std::string::npos);
	// The same object accepts an event bound by the view bases, so the refusal above is about the
	// name and not about the object.
	EXPECT_EQ(takeText(picture->runEvent(CString("mouse-enter"))), "");
	root->release();
}

TEST(CCreatorTables, UIObjectTagsBindTheirNames)
{
	// Shared by the manual list, which uses it as it is, and by "ui:value-list", which extends a
	// copy.
	const CExpected valueList = object().attr({"max-capacity"}).event({"update-values"});
	const std::vector<std::pair<const char*, CExpected>> cases{
		{"ui:param-data", object()},
		{"ui:dynamic-palette", object()},
		{"ui:ui-event-bridge", object()},
		{"ui:value-list-manual", valueList},
		{"ui:value-list",
			CExpected(valueList).attr({"routing-label-show-all-groups", "value-count"}).event({"group-change(p)"})},
		{"ui:ui-param",
			object().attr({"bridge", "element", "shared-attribute-value"}).event({"group-change(p)", "param-change(p)"})},
		{"ui:update-timer", object().attr({"fps", "interval"})},
		{"ui:interval-timer", object().attr({"interval"}).event({"update-timer"})},
		{"ui:plugin-control", object().event({"on-ab", "on-copy", "on-reset", "default-preset-update"})},
		{"ui:window-closer", object().event({"confirm-close-window(p)", "deny-close-window(p)"})},
	};
	for (const auto& [tag, expected] : cases)
		expectBound(tag, expected);
	// These tags are checked by count alone, so swapping one name for another would not show here.
	EXPECT_EQ(descriptor("ui:window-renderer").attrHandlers.count(), 4);
	EXPECT_EQ(descriptor("ui:window-renderer").eventHandlers.count(), 34);
	EXPECT_EQ(descriptor("ui:control-surface-layer").attrHandlers.count(), 19);
	EXPECT_EQ(descriptor("ui:global-settings").attrHandlers.count(), 12);
}

TEST(CCreatorTables, ANameBoundAgainReplacesTheBaseHandler)
{
	// Other tags of the view chain share the CView registration's entry; the class that binds
	// the name again has its own, and still only one.
	EXPECT_EQ(attrThunk("ui:view", "offset-y"), attrThunk("ui:frame-base", "offset-y"));
	// The display binds "offset-y" itself, so its entry must differ from the one it would
	// otherwise share.
	EXPECT_NE(attrThunk("ui:multichange-display", "offset-y"), attrThunk("ui:frame-base", "offset-y"));
	// "width" is not bound again and keeps the shared handler, which shows that only the one entry
	// was replaced.
	EXPECT_EQ(attrThunk("ui:multichange-display", "width"), attrThunk("ui:frame-base", "width"));

	const zem::CEventHandler* viewEntry = eventEntry("ui:view", "dynamic-palette-updated");
	const zem::CEventHandler* surfaceEntry = eventEntry("ui:control-surface", "dynamic-palette-updated");
	ASSERT_NE(viewEntry, nullptr);
	ASSERT_NE(surfaceEntry, nullptr);
	// Both entries are of the form without parameters, so the plain handler is the field to
	// compare.
	EXPECT_NE(viewEntry->handler, surfaceEntry->handler);
	EXPECT_FALSE(surfaceEntry->takesParams);
	// The surface adds 16 events to those of a view. "dynamic-palette-updated" is not among the
	// 16, because binding it again replaces an entry without adding one.
	EXPECT_EQ(descriptor("ui:control-surface").eventHandlers.count(), static_cast<int>(view().events.size()) + 16);
	EXPECT_EQ(descriptor("ui:control-surface").attrHandlers.count(), static_cast<int>(view().attrs.size()) + 7);
}

namespace {

// Counts which of its handlers the shared-handler names reach.
class CCountingDynamicColor : public zem::CDynamicColor
{
public:
	// The object is built directly and not through its tag, so it is given the tag's attribute
	// table by hand. setAttr can then reach the registered handlers, which end in the overrides
	// below.
	CCountingDynamicColor() { m_attrHandlers = &descriptor("ui:dynamic-color").attrHandlers; }
	// Returns null, meaning success, and leaves the value alone: only the number of calls matters.
	CErrorChain* attrColorComponent(CAttrValue&) override
	{
		++components;
		return nullptr;
	}
	CErrorChain* attrHoverBrightness(CAttrValue&) override
	{
		++hovers;
		return nullptr;
	}
	int components = 0;
	int hovers = 0;
};

class CCountingWindowRenderer : public zem::CWindowRenderer
{
public:
	// As above, a directly built object needs the registered table before names can be looked up.
	CCountingWindowRenderer() { m_attrHandlers = &descriptor("ui:window-renderer").attrHandlers; }
	CErrorChain* attrPosition(CAttrValue&) override
	{
		++positions;
		return nullptr;
	}
	int positions = 0;
};

} // namespace

TEST(CCreatorTables, SeveralNamesReachOneHandler)
{
	CCountingDynamicColor color;
	// Six names lead to the one component handler, so the counter must end at 6.
	for (const char* name : {"brightness", "contrast", "opacity", "tone", "tone2", "tone3"})
		EXPECT_EQ(takeText(color.setAttr(CString(name), CString("0.5"), true)), "") << name;
	EXPECT_EQ(color.components, 6);
	// "brightness" must not be mistaken for "hover-brightness", which has a handler of its own.
	EXPECT_EQ(color.hovers, 0);
	EXPECT_EQ(takeText(color.setAttr(CString("hover-brightness"), CString("0.5"), true)), "");
	EXPECT_EQ(color.hovers, 1);

	CCountingWindowRenderer renderer;
	EXPECT_EQ(takeText(renderer.setAttr(CString("x"), CString("10"), true)), "");
	EXPECT_EQ(takeText(renderer.setAttr(CString("y"), CString("20"), true)), "");
	// "x" and "y" both end in attrPosition, one call each.
	EXPECT_EQ(renderer.positions, 2);
}

TEST(CCreatorTables, CreatedObjectsStartWithTheirConstructorDefaults)
{
	// These objects are created without a parent, so each one has to be freed by hand.
	auto release = [](zem::CObject* object) { zem::zemDelete(object); };

	zem::CGraph* graph = create<zem::CGraph>("ui:graph");
	ASSERT_NE(graph, nullptr);
	EXPECT_EQ(graph->getCurrentGraph(), -1);
	EXPECT_EQ(graph->getCurrentAltFilter(), -1);
	EXPECT_EQ(graph->getCurrentAltGroup(), -1);
	EXPECT_EQ(graph->getSummaryAltGroup(), -1);
	EXPECT_DOUBLE_EQ(graph->getOpacity(), 1.0);
	EXPECT_DOUBLE_EQ(graph->getDrawOpacity(), 1.0);
	release(graph);

	zem::CControlSurfaceLayer* layer = create<zem::CControlSurfaceLayer>("ui:control-surface-layer");
	ASSERT_NE(layer, nullptr);
	// 49 is the character code of '1'. The field holds a character and not a number, as the later
	// check against '7' shows.
	EXPECT_EQ(layer->getBasePointNum(), 49u);
	EXPECT_EQ(layer->getLayerIndex(), -1);
	release(layer);

	zem::CControlArray* array = create<zem::CControlArray>("ui:control-array");
	ASSERT_NE(array, nullptr);
	// The selected object starts at -1 while the element starts at 0, so the two defaults must not
	// be merged.
	EXPECT_EQ(array->getSelectedObject(), -1);
	EXPECT_EQ(array->getElement(), 0);
	release(array);

	zem::CLevelMeterBase* meter = create<zem::CLevelMeterBase>("ui:level-meter");
	ASSERT_NE(meter, nullptr);
	EXPECT_EQ(meter->getAcceptSingleBand(), -1);
	release(meter);

	zem::CCaption* caption = create<zem::CCaption>("ui:caption");
	ASSERT_NE(caption, nullptr);
	EXPECT_EQ(caption->getTextAlignment(), -1);
	EXPECT_EQ(caption->getTextAlignmentV(), -1);
	release(caption);

	zem::CControlSurface* surface = create<zem::CControlSurface>("ui:control-surface");
	ASSERT_NE(surface, nullptr);
	// Starts out true, which is why a later test sets it to false to see a change.
	EXPECT_TRUE(surface->isStyleShadowHidden());
	release(surface);

	zem::CGlobalSettings* settings = create<zem::CGlobalSettings>("ui:global-settings");
	ASSERT_NE(settings, nullptr);
	EXPECT_TRUE(settings->isCurveDragAddsPoints());
	EXPECT_TRUE(settings->getShowKnobLabels());
	EXPECT_TRUE(settings->getShowVirtualKeyboard());
	// Here the default is 0, whereas the CVizExchange further down starts at 1.0 for its own rate.
	EXPECT_EQ(settings->getFramesPerSecond(), 0);
	EXPECT_FALSE(settings->isEqAutoClick());
	EXPECT_EQ(settings->getRadialKnobMode(), 0);
	EXPECT_FALSE(settings->getShowPresetSelector());
	EXPECT_DOUBLE_EQ(settings->getDragPrecision(), 0.0);
	EXPECT_FALSE(settings->getTabletMode());
	release(settings);

	zem::CIntervalTimer* interval = create<zem::CIntervalTimer>("ui:interval-timer");
	ASSERT_NE(interval, nullptr);
	EXPECT_DOUBLE_EQ(interval->getInterval(), 0.0);
	// The constructor already records a tick time, although the interval itself is still 0.
	EXPECT_GT(interval->getLastTickNs(), 0);
	release(interval);

	zem::CVizExchange* exchange = create<zem::CVizExchange>("ui:viz-exchange");
	ASSERT_NE(exchange, nullptr);
	EXPECT_EQ(exchange->getFps(), 1.0);
	release(exchange);

	zem::CUpdateTimer* timer = create<zem::CUpdateTimer>("ui:update-timer");
	ASSERT_NE(timer, nullptr);
	// Stays at -1 until an fps or interval attribute is set.
	EXPECT_EQ(timer->getPeriodMs(), -1);
	release(timer);

	zem::CWindowCloser* closer = create<zem::CWindowCloser>("ui:window-closer");
	ASSERT_NE(closer, nullptr);
	EXPECT_EQ(closer->getNextQueueId(), 1);
	release(closer);

	zem::CAudioEnv* env = create<zem::CAudioEnv>("audio:audio-env");
	ASSERT_NE(env, nullptr);
	EXPECT_DOUBLE_EQ(env->getSampleRate(), 44100.0);
	EXPECT_FALSE(env->isProcessing.load());
	release(env);

	zem::CAudioProcessLinkDef* link = create<zem::CAudioProcessLinkDef>("audio:process-link");
	ASSERT_NE(link, nullptr);
	EXPECT_EQ(link->getStateId(), -1);
	release(link);

	auto* connector = create<zem::CParamInterfaceBaseConnectorUni>("other:param-interface-base-connector-uni");
	ASSERT_NE(connector, nullptr);
	EXPECT_EQ(connector->getLastClientNumber(), -1);
	release(connector);
}

namespace {

// Gives each test a fresh root to add children to, so attributes are set on objects that belong to
// a tree and not on loose ones.
class CCreatorTablesObjects : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Called only to have the tables registered; addChild needs the tags. The returned
		// descriptor is not used.
		descriptor("core:object");
		root = zem::zemNew<zem::CObject>();
		root->initRoot();
	}
	// Runs after every test, also when an assertion ended it early. The tests do not free the
	// children they add.
	void TearDown() override { root->release(); }

	// Returns null when the child could not be added or is not a T, so callers check before use.
	// Every child gets the same name "x", even when a test adds several.
	template <typename T>
	T* add(const char* tag)
	{
		zem::CObject* child = nullptr;
		EXPECT_EQ(takeText(root->addChild(CString(tag), CString("x"), child)), "");
		return dynamic_cast<T*>(child);
	}

	// Fails the test if the attribute is refused, and prints the attribute's name to tell the
	// calls apart.
	void set(zem::CObject* object, const char* name, const char* value)
	{
		EXPECT_EQ(takeText(object->setAttr(CString(name), CString(value), true)), "") << name;
	}

	zem::CObject* root = nullptr;
};

} // namespace

TEST_F(CCreatorTablesObjects, UpdateTimerPeriodFollowsTheLaterOfFpsAndInterval)
{
	zem::CUpdateTimer* timer = add<zem::CUpdateTimer>("ui:update-timer");
	ASSERT_NE(timer, nullptr);
	set(timer, "interval", "0.5");
	// Half a second is 500 milliseconds.
	EXPECT_EQ(timer->getPeriodMs(), 500);
	set(timer, "fps", "30");
	// The later setting wins: 1000 / 30 is 33.3, stored as 33.
	EXPECT_EQ(timer->getPeriodMs(), 33);
	set(timer, "interval", "0.02");
	// Setting the interval again takes over from fps: 0.02 seconds is 20 milliseconds.
	EXPECT_EQ(timer->getPeriodMs(), 20);
	set(timer, "interval", "1e12");
	// 1e12 seconds is 1e15 milliseconds, far beyond a 32-bit integer, so the period stops at the
	// largest value, 2147483647.
	EXPECT_EQ(timer->getPeriodMs(), 2147483647);
}

TEST_F(CCreatorTablesObjects, HandlersStoreWhatTheirAttributesSelect)
{
	zem::CControlSurfaceLayer* layer = add<zem::CControlSurfaceLayer>("ui:control-surface-layer");
	ASSERT_NE(layer, nullptr);
	set(layer, "base-point-num", "73");
	// Only the first character of "73" is kept.
	EXPECT_EQ(layer->getBasePointNum(), static_cast<char32_t>('7'));
	CAttrValue empty;
	empty.setFromString(CString());
	// The handler is called directly with an empty value. That is no error, and the earlier '7'
	// must survive it.
	EXPECT_EQ(takeText(layer->attrBasePointNum(empty)), "");
	EXPECT_EQ(layer->getBasePointNum(), static_cast<char32_t>('7'));

	zem::CCaption* caption = add<zem::CCaption>("ui:caption");
	ASSERT_NE(caption, nullptr);
	// The expected values fall from 1 to 0 to -1, so each of the first three settings has to
	// change the field. "bottom" belongs to the vertical attribute and gives -1 here, the same as
	// "left".
	const std::vector<std::pair<const char*, int>> horizontal{{"right", 1}, {"center", 0}, {"left", -1}, {"bottom", -1}};
	for (const auto& [value, expected] : horizontal)
	{
		set(caption, "text-alignment", value);
		EXPECT_EQ(caption->getTextAlignment(), expected) << value;
	}
	// Mirrors the horizontal case: "bottom" is 1 here, and the horizontal word "right" gives -1
	// like "top".
	const std::vector<std::pair<const char*, int>> vertical{{"bottom", 1}, {"center", 0}, {"top", -1}, {"right", -1}};
	for (const auto& [value, expected] : vertical)
	{
		set(caption, "text-alignment-v", value);
		EXPECT_EQ(caption->getTextAlignmentV(), expected) << value;
	}

	zem::CGraph* graph = add<zem::CGraph>("ui:graph");
	ASSERT_NE(graph, nullptr);
	set(graph, "current-graph", "2");
	EXPECT_EQ(graph->getCurrentGraph(), 2);
	set(graph, "opacity", "0.25");
	EXPECT_DOUBLE_EQ(graph->getOpacity(), 0.25);

	zem::CControlSurface* surface = add<zem::CControlSurface>("ui:control-surface");
	ASSERT_NE(surface, nullptr);
	set(surface, "ui-style-shadow-hidden", "false");
	// The constructor default is true, so false proves that the handler stored the value.
	EXPECT_FALSE(surface->isStyleShadowHidden());
}

namespace {

// A doubler whose handler fails, so that the bound thunk shows where it adds itself.
class CFailingDoubler : public zem::CAttrDoubler
{
public:
	CErrorChain* attrValue(CAttrValue&) override
	{
		// Starts a new chain from null. The place given here, "test" and 1, is what the test below
		// finds as "test( 1 )".
		return CErrorChain::add(nullptr, CString("test"), 1, zem::emptyString, CString("refused"));
	}
};

// The line of the table's row that binds the doubler's "value".
int doublerValueRow()
{
	// Stays 0 if no row matches, which the test checks for separately.
	int line = 0;
// The table is a list of macro calls. Defining the kinds that do not matter here as nothing makes
// their rows vanish when the table is included inside this function.
#define ZEM_CLASS(Class, Base, Path)
#define ZEM_TAG(tag, Class)
// Each attribute row turns into an if statement. __LINE__ expands where the row stands in the
// included table, so the result is that row's line there, and the test keeps working when rows are
// added or moved.
#define ZEM_ATTR(Class, name, method) \
	if (std::string(#Class) == "CAttrDoubler" && std::string(name) == "value") \
		line = __LINE__;
#define ZEM_EVENT(Class, name, method)
#define ZEM_EVENT_PARAMS(Class, name, method)
#include "KespCompressor/CreatorTags.def"
#undef ZEM_CLASS
#undef ZEM_TAG
#undef ZEM_ATTR
#undef ZEM_EVENT
#undef ZEM_EVENT_PARAMS
	return line;
}

} // namespace

// A handler's error names the row that bound it: the table's file and the row's line.
TEST(CCreatorTables, AHandlerErrorNamesTheRowThatBoundIt)
{
	// Fetches the bound function itself, so it can be called on a test object without going
	// through setAttr.
	const zem::CClassDescriptor::FAttrHandler* handler =
		descriptor("core:attr-doubler").attrHandlers.findValue(CString("value"));
	ASSERT_NE(handler, nullptr);
	CFailingDoubler doubler;
	CAttrValue value;
	// The bound function calls the virtual attrValue, which fails in CFailingDoubler, and then
	// adds its own place to the chain.
	CErrorChain* error = (*handler)(&doubler, value);
	ASSERT_NE(error, nullptr);
	// Asserted first, because the lines are read by index below.
	ASSERT_EQ(error->lineCount(), 3);
	// The handler's own place comes before that of the row that bound it, so the chain reads from
	// the inside outwards.
	EXPECT_EQ(text(error->line(1)), "test( 1 )");
	EXPECT_EQ(text(error->line(2)), "KespCompressor/CreatorTags.def( " + std::to_string(doublerValueRow()) + " )");
	EXPECT_GT(doublerValueRow(), 0);
	// The lines were only read, so the chain still has to be released here.
	CErrorChain::release(error);
}

} // namespace
} // namespace ZEM_UNITY_ID

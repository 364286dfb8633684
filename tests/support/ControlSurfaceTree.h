#pragma once

// A curve control surface in a headless tree: a plot with a stand-in graph (a plain object) and
// two stand-in rulers, over a recording interface client whose parameters the test describes.
// "count", "x", "y", "bw" and "mode" are band parameters (x, y and bw 0..1, count and mode
// 0..32), "sel" a band number shared by all groups; the axes "ui.xs" and "ui.ys" run 0..1, so
// positions equal normalised values. The
// surface ("main.plot.cs", a CControlSurface that counts the changes it is told of) takes the
// test's attributes and children; "main.events" records the surface's start-up events in order.
#include "Core/CClassRegistry.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "support/UIParamTree.h"
#include "support/WindowlessRenderer.h"

#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace zem_test {

class CCountingControlSurface : public zem::CControlSurface
{
public:
	zem::CErrorChain* onLayerParamChange(std::int32_t layerIndex, zem::CUIParam* uiParam, std::int32_t first, std::int32_t count) override
	{
		changes.emplace_back(uiParam != nullptr ? zem_test::text(uiParam->getShortName()) : std::string(), count);
		return zem::CControlSurface::onLayerParamChange(layerIndex, uiParam, first, count);
	}
	// The plot rectangle the layout would give (view pixels).
	void setPlot(double x, double y, double width, double height)
	{
		plotX = x;
		plotY = y;
		plotWidth = width;
		plotHeight = height;
	}
	// The short names of the parameters whose changes reached the surface, in order, with the
	// number of elements each named (0: all).
	std::vector<std::pair<std::string, std::int32_t>> changes;

	// A point view of 12 x 12 pixels at every point of every layer, as the drawing places them.
	void placePointViews()
	{
		zem::CArray<CPointView> views;
		for (std::int32_t l = 0; l < getLayerCount(); ++l)
			for (std::int32_t i = 0; i < getLayer(l)->pointCount; ++i)
			{
				const CPointData* p = getPoint(CPointRef{l, i});
				const double x = plotX + p->x * plotWidth;
				const double y = plotY + (1.0 - p->y) * plotHeight;
				*views.add() = CPointView{x, y, x - 6.0, y - 6.0, 12.0, 12.0, l, i};
			}
		setPointViews(views);
	}
};

// Listens, from its init on, to the start-up events of the object its "surface" names.
class CSurfaceEventLog : public zem::CObject
{
public:
	zem::CErrorChain* init() override
	{
		if (zem::CErrorChain* error = zem::CObject::init())
			return error;
		const zem::CString surface = resolveFullName(getAttrString("surface"));
		listenObject(surface, zem::CString("control-surface-ready"), zem::CString("ready"));
		listenObject(surface, zem::CString("colorized-bands-enable-changed"), zem::CString("colorized"));
		return nullptr;
	}
	std::vector<std::string> events;
};

inline void registerControlSurfaceTestTags()
{
	registerUIParamTestTags();
	registerWindowlessRenderer("test:surface-renderer");
	registerTag("test:control-surface", &createObject<CCountingControlSurface>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:control-surface"))->descriptor;
	});
	registerTag("test:surface-event-log", &createObject<CSurfaceEventLog>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("core:object"))->descriptor;
		descriptor.bindEvent("ready", [](zem::CObject* object) -> zem::CErrorChain* {
			static_cast<CSurfaceEventLog*>(object)->events.push_back("control-surface-ready");
			return nullptr;
		});
		descriptor.bindEvent("colorized", [](zem::CObject* object) -> zem::CErrorChain* {
			static_cast<CSurfaceEventLog*>(object)->events.push_back("colorized-bands-enable-changed");
			return nullptr;
		});
	});
}

// A layer bound to the band parameters through their bridges.
inline std::string boundLayerXml(const std::string& attrs)
{
	std::string params;
	for (const char* role : {"count", "x", "y", "bw", "mode"})
	{
		const std::string name = std::string(role) == "mode" ? "filter-mode" : role;
		params += "<ui:ui-param name='ui-param-" + name + "' bridge='ui." + role + "-bridge' element='0' group-selector='0'/>";
	}
	return "<ui:control-surface-layer name='main' min-max-x='ui.xs' min-max-y='ui.ys' " + attrs + ">" + params +
		"</ui:control-surface-layer>";
}

struct CBandRows
{
	double count = 3.0;
	std::vector<double> x = {0.1, 0.2, 0.3, 0.4, 0.5};
	std::vector<double> y = {0.5, 0.6, 0.7, 0.8, 0.9};
	std::vector<double> bw = {0.25, 0.25, 0.25, 0.25, 0.25};
	std::vector<double> mode = {1.0, 2.0, 3.0, 4.0, 5.0};
	// Simple-xy points: x and y of each element (defaults 0 and 0.3).
	std::vector<double> xy = {0.5, 0.1, 0.2, 0.2, 0.8, 0.3};
	// The top of "x" and of the range "ui.xs" (hertz when a test wants frequencies), and the
	// number of audio groups every band parameter has (each with the rows above).
	double xMax = 1.0;
	double bwMax = 1.0;
	int groupCount = 1;
};

// What a test adds to the tree: objects under "ui" (bridges) and parameters described after the
// standard ones (a name described again replaces its standard description).
struct CSurfaceTreeExtras
{
	std::string ui;
	std::function<void(CRecordingConnector&)> describe;
};

// A layer bound to every band parameter ("prev" and "dyn" too), with "ui-param-sel" and
// "ui-param-hover" as simple parameters 0..32, and the children given.
inline std::string fullLayerXml(const std::string& attrs, const std::string& children = "")
{
	std::string params;
	for (const char* role : {"count", "x", "y", "bw", "dyn", "mode", "prev"})
	{
		const std::string name = std::string(role) == "mode" ? "filter-mode" : std::string(role) == "prev" ? "prev-filter-mode" : role;
		params += "<ui:ui-param name='ui-param-" + name + "' bridge='ui." + role + "-bridge' element='0' group-selector='0'/>";
	}
	for (const char* role : {"sel", "hover"})
		params += std::string("<ui:ui-param name='ui-param-") + role +
			"' is-simple-attr='true' simple-min-value='0' simple-max-value='32' simple-def-value='0'/>";
	return "<ui:control-surface-layer name='main' min-max-x='ui.xs' min-max-y='ui.ys' " + attrs + ">" + params + children +
		"</ui:control-surface-layer>";
}

// A simple-xy layer: one "xy" parameter whose elements are the points.
inline std::string simpleXYLayerXml()
{
	return "<ui:control-surface-layer name='main' min-max-x='ui.xs' min-max-y='ui.ys' is-editable='true'>"
		   "<ui:ui-param name='ui-param-xy' bridge='ui.xy-bridge' element='0' group-selector='0'/></ui:control-surface-layer>";
}

class CControlSurfaceTree
{
public:
	CControlSurfaceTree(const std::string& surfaceAttrs, const std::string& children, const CBandRows& rows = {},
		const CSurfaceTreeExtras& extras = {})
	{
		registerControlSurfaceTestTags();
		std::string ui = "<ui:min-max name='xs' min='0' max='" + std::to_string(rows.xMax) +
						 "' scale-power='1'/><ui:min-max name='ys' min='0' max='1' scale-power='1'/>"
						 "<ui:color-swatch name='swatch'><core:object is-color='true' index='0' color='CSPointOff'/><core:object is-color='true' index='1' color='CSPoint'/></ui:color-swatch>";
		for (const char* role : {"count", "x", "y", "bw", "mode", "xy", "sel", "dyn", "prev"})
			ui += bridgeXml(std::string(role) + "-bridge", role);
		ui += extras.ui;
		const std::string body = "<ui:view name='main' is-root-view='true' window='main.window-renderer'>"
								 "<test:surface-renderer name='window-renderer'/>"
								 "<test:surface-event-log name='events' surface='^plot.cs'/>"
								 "<ui:view name='plot' placement='left' width='201' height='101'>"
								 "<core:object name='graph'/><ui:view name='ruler-a'/><ui:view name='ruler-b'/>"
								 "<test:control-surface name='cs' placement='overlay' width='100%' height='100%' graph='^graph'"
								 " interface-client='ui.interface-client' color-swatch='ui.swatch' " +
			surfaceAttrs + ">" + children + "</test:control-surface></ui:view></ui:view>";
		tree = std::make_unique<CUIParamTree>("test/ui/control-surface" + std::to_string(++made) + ".xml", ui, body,
			[rows, extras](CRecordingConnector& connector) {
				auto spec = [](const char* name, double max) {
					CParamSpec made{name};
					made.maxValues = {max};
					return made;
				};
				// Every group holds the same rows.
				auto groups = [&rows](const std::vector<double>& row) {
					return std::vector<std::vector<double>>(static_cast<std::size_t>(rows.groupCount), row);
				};
				connector.describe("count", spec("Count", 32.0), groups({rows.count}));
				connector.describe("x", spec("X", rows.xMax), groups(rows.x));
				connector.describe("y", spec("Y", 1.0), groups(rows.y));
				connector.describe("bw", spec("Bw", rows.bwMax), groups(rows.bw));
				connector.describe("mode", spec("Mode", 32.0), groups(rows.mode));
				connector.describe("dyn", spec("Dyn", 1.0), groups(std::vector<double>(rows.x.size(), 0.0)));
				connector.describe("prev", spec("Prev", 32.0), groups(std::vector<double>(rows.x.size(), 0.0)));
				CParamSpec xy{"XY"};
				xy.elementSize = 2;
				xy.maxValues = {1.0, 1.0};
				xy.defaults = {0.0, 0.3};
				connector.describe("xy", xy, {rows.xy});
				// A band selection every channel group shares.
				CParamSpec sel = spec("Sel", 32.0);
				sel.isSingleGroup = true;
				connector.describe("sel", sel, {{0.0}});
				if (extras.describe)
					extras.describe(connector);
			});
		if (tree->error.empty())
			surface = tree->get<CCountingControlSurface>("main.plot.cs");
	}

	const std::string& error() const { return tree->error; }
	zem::CControlSurfaceLayer* layer(const char* name = "main") const
	{
		return tree->get<zem::CControlSurfaceLayer>(("main.plot.cs." + std::string(name)).c_str());
	}
	const zem::CControlSurfaceStructs::CLayerData* record(int index = 0) const
	{
		return surface != nullptr ? surface->getLayer(index) : nullptr;
	}
	// Point i of the layer, null past its count.
	const zem::CControlSurfaceStructs::CPointData* point(int i, int layerIndex = 0) const
	{
		return surface != nullptr ? surface->getPoint(zem::CControlSurfaceStructs::CPointRef{layerIndex, i}) : nullptr;
	}
	CSurfaceEventLog* events() const { return tree->get<CSurfaceEventLog>("main.events"); }
	// The commands of a kind the client sent, for one parameter only when param is given.
	std::vector<const CSentCommand*> sentCommands(const char* command, const std::string& param = "") const
	{
		std::vector<const CSentCommand*> found = tree->connector->of(command);
		if (!param.empty())
		{
			const std::int32_t listener = tree->connector->listenerOf(param);
			std::erase_if(found, [listener](const CSentCommand* sent) { return sent->id != listener; });
		}
		return found;
	}

	std::unique_ptr<CUIParamTree> tree;
	CCountingControlSurface* surface = nullptr;

private:
	static inline int made = 0;
};

// The labels of the undo steps the surface's client submitted, in order.
inline std::vector<std::string> sentUndoLabels(const CControlSurfaceTree& tree)
{
	std::vector<std::string> labels;
	for (const CSentCommand& sent : tree.tree->connector->sent)
		if (sent.command == "submit-undo-data")
			labels.push_back(sent.text);
	return labels;
}

} // namespace zem_test

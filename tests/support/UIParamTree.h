#pragma once

// UI parameters in a small editor-like tree, for the tests (and the benchmark) of the binding and
// of every parameter-bound object built on it: "ui.interface-client" over a recording connector
// ("ui.interface-client-connector"), the window's shared data, bridges and handlers given by the
// test. Two recording handlers: "test:param-handler", an object in plain mode, and
// "test:slot-view", a view with named slots ("slots": blank-separated paths, a trailing "?" makes
// a slot optional), and "test:event-counter", which counts what it listens to. The plug-in's shared tree provides the converters. No test framework here.
#include "Audio/CAudioInterfaceClient.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CStringList.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"
#include "support/ErrorText.h"
#include "support/RecordingConnector.h"
#include "support/SharedDataScope.h"
#include "support/TestTags.h"
#include "support/ViewTree.h"

#include <string>
#include <vector>

namespace zem_test {

inline std::string shortNameOf(const zem::CObject* object)
{
	return object != nullptr ? text(object->getShortName()) : "null";
}

// Plain mode: records every callback as "register|activate|deactivate <name>" and
// "change <name> <first> <count>".
class CRecordingParamHandler : public zem::CObject, public zem::CUIParamUpdateHandler
{
public:
	void onRegisterUIParam(zem::CUIParam* uiParam) override { events.push_back("register " + shortNameOf(uiParam)); }
	void onUIParamActivate(zem::CUIParam* uiParam) override { events.push_back("activate " + shortNameOf(uiParam)); }
	void onUIParamDeactivate(zem::CUIParam* uiParam) override { events.push_back("deactivate " + shortNameOf(uiParam)); }
	zem::CErrorChain* onUIParamChange(zem::CUIParam* uiParam, std::int32_t first, std::int32_t count) override
	{
		events.push_back("change " + shortNameOf(uiParam) + " " + std::to_string(first) + " " + std::to_string(count));
		if (first == failingFirst)
			return zem::CErrorChain::add(nullptr, zem::CString("tests/support/UIParamTree"), __LINE__, zem::emptyString,
				zem::CString("Change refused at ") + zem::CString::fromInt(first));
		return nullptr;
	}

	std::vector<std::string> events;
	// A change whose first element is this one is recorded and then fails (-2: none fails).
	std::int32_t failingFirst = -2;
};

// Named slots: records "update <slot> <first> <count>" and "activity <0|1>".
class CRecordingSlotView : public zem::CView, public zem::CUIParamUpdateHandler
{
public:
	zem::CErrorChain* init() override
	{
		if (zem::CErrorChain* error = zem::CView::init())
			return error;
		zem::CStringList paths;
		getAttrString("slots").split(paths, U' ', true, true);
		for (const zem::CString* path : paths)
		{
			const bool optional = path->length() > 0 && path->substring(path->length() - 1, 1).equals("?");
			registerUIParam(optional ? path->substring(0, path->length() - 1) : *path, !optional);
		}
		isAbsentAllowed = getAttrBool("is-absent-allowed");
		isDisabledWhenAbsent = !getAttrBool("is-enabled-when-absent");
		return nullptr;
	}
	zem::CErrorChain* onUIParamUpdate(const zem::CUIParamUpdateInfo& info) override
	{
		events.push_back("update " + std::to_string(info.slotIndex) + " " + std::to_string(info.firstElement) + " "
			+ std::to_string(info.elementCount));
		return nullptr;
	}
	zem::CErrorChain* onUIParamActivityChange(bool active) override
	{
		events.push_back(std::string("activity ") + (active ? "1" : "0"));
		return nullptr;
	}

	std::vector<std::string> events;
};

inline void registerUIParamTestTags()
{
	registerViewTreeTags();
	registerTag("test:param-handler", &createObject<CRecordingParamHandler>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("core:object"))->descriptor;
	});
	registerViewTag<CRecordingSlotView>("test:slot-view");
	// Counts the events it listens to with its handler "count" in its attribute "count".
	registerTag("test:event-counter", &createObject<zem::CObject>, [](zem::CClassDescriptor& descriptor) {
		descriptor.bindEvent("count", [](zem::CObject* object) -> zem::CErrorChain* {
			return object->setAttrInt(zem::CString("count"), object->getAttrInt("count") + 1, true);
		});
	});
	registerTag("test:recording-connector", &createObject<CRecordingConnector>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("core:object"))->descriptor;
		descriptor.bindEvent("process-base-data", [](zem::CObject* object) -> zem::CErrorChain* {
			return static_cast<CRecordingConnector*>(object)->onProcessBaseData();
		});
	});
}

// The objects a bridge-bound tree needs, for the "ui" object of a tree: the recording connector
// and the interface client named as the editor names them.
inline std::string recordingClientXml()
{
	return "<test:recording-connector name='interface-client-connector'/>"
		   "<audio:interface-client name='interface-client' client-connector='^interface-client-connector'/>";
}

// A bridge "ui.<name>" on the parameter.
inline std::string bridgeXml(const std::string& name, const std::string& param)
{
	return "<ui:param-bridge name='" + name + "' param='" + param + "' interface-client='ui.interface-client'/>";
}

// The editor's palette parameter, raw bytes on one group and one element, as the audio side
// describes it.
inline constexpr const char* kPaletteParamName = "plugin.modMain.uicolor-params.palette";
inline CParamSpec paletteParamSpec()
{
	CParamSpec spec{"Palette"};
	spec.dataType = zem::kParamDataRaw;
	spec.isSingleGroup = true;
	spec.isSingleElement = true;
	spec.converter = "shared::audio.paramcvt.text";
	return spec;
}

// An interface client over a recording connector added below parent ("<prefix>interface-client"
// and its connector), for trees that have an editor client of their own (the editor's, without
// an instance): tests bind UI parameters to bridges on it.
struct CRecordingClient
{
	CRecordingConnector* connector = nullptr;
	zem::CAudioInterfaceClient* client = nullptr;
	std::string error;

	// A bridge "<name>" below parent on the parameter, through this client.
	zem::CParamBridge* addBridge(zem::CObject* parent, const std::string& name, const std::string& param)
	{
		zem::CAttrMap attrs;
		attrs.findOrInsertCStr("param")->value.setFromString(zem::CString(param.c_str()));
		attrs.findOrInsertCStr("interface-client")->value.setFromString(client->getFullName());
		zem::CParamBridge* bridge = nullptr;
		error = takeFirstLine(parent->createChild(bridge, zem::CString("ui:param-bridge"), zem::CString(name.c_str()), false, nullptr, &attrs));
		return bridge;
	}
};

inline CRecordingClient addRecordingClient(zem::CObject* parent, const std::string& prefix = "test-")
{
	registerUIParamTestTags();
	CRecordingClient made;
	const std::string connectorName = prefix + "interface-client-connector";
	zem::CObject* connector = nullptr;
	made.error = takeFirstLine(parent->createChild(connector, zem::CString("test:recording-connector"), zem::CString(connectorName.c_str()), false));
	made.connector = dynamic_cast<CRecordingConnector*>(connector);
	if (!made.error.empty())
		return made;
	zem::CAttrMap attrs;
	attrs.findOrInsertCStr("client-connector")->value.setFromString(zem::CString(("^" + connectorName).c_str()));
	zem::CAudioInterfaceClient* client = nullptr;
	made.error = takeFirstLine(parent->createChild(client, zem::CString("audio:interface-client"),
		zem::CString((prefix + "interface-client").c_str()), false, nullptr, &attrs));
	made.client = client;
	return made;
}

// The editor's palette parameter ("ui.palette.ui-param-palette", unconnected in an editor opened
// without an instance) bound instead to a bridge of a new recording client, which holds an empty
// record; error set on failure.
inline CRecordingClient bindEditorPalette(zem::CObject* root)
{
	zem::CObject* ui = root->findObject(zem::CString("ui"));
	CRecordingClient recording = addRecordingClient(ui);
	if (!recording.error.empty())
		return recording;
	recording.connector->describe(kPaletteParamName, paletteParamSpec());
	recording.addBridge(ui, "test-palette-bridge", kPaletteParamName);
	if (!recording.error.empty())
		return recording;
	recording.connector->pollBaseData();
	zem::CObject* param = root->findObject(zem::CString("ui.palette.ui-param-palette"));
	if (param == nullptr)
		recording.error = "no palette parameter";
	else
		recording.error = takeFirstLine(param->setAttr(zem::CString("bridge"), zem::CString("ui.test-palette-bridge"), true));
	return recording;
}

class CUIParamTree
{
public:
	// uiBody goes into "ui" after the client (bridges, selectors); body beside "ui" (handlers).
	// describe runs before the first poll, so that the described parameters are answered.
	template <typename Describe>
	CUIParamTree(const std::string& name, const std::string& uiBody, const std::string& body, Describe describe)
	{
		registerUIParamTestTags();
		root = loadViewTree(name, body, error, "", recordingClientXml() + uiBody);
		connector = dynamic_cast<CRecordingConnector*>(find("ui.interface-client-connector"));
		client = dynamic_cast<zem::CAudioInterfaceClient*>(find("ui.interface-client"));
		if (connector == nullptr)
			return;
		describe(*connector);
		poll();
	}
	CUIParamTree(const std::string& name, const std::string& uiBody, const std::string& body)
		: CUIParamTree(name, uiBody, body, [](CRecordingConnector&) {})
	{
	}
	~CUIParamTree()
	{
		if (root != nullptr)
			root->release();
	}
	CUIParamTree(const CUIParamTree&) = delete;
	CUIParamTree& operator=(const CUIParamTree&) = delete;

	zem::CObject* find(const char* path) const { return root != nullptr ? root->findObject(zem::CString(path)) : nullptr; }
	template <typename T>
	T* get(const char* path) const
	{
		return dynamic_cast<T*>(find(path));
	}
	zem::CUIParam* param(const char* path) const { return get<zem::CUIParam>(path); }
	zem::CParamBridge* bridge(const char* path) const { return get<zem::CParamBridge>(path); }
	// One tick of the editor's poll: the audio side's answers are delivered.
	void poll() const { connector->pollBaseData(); }

	// The plug-in's converters; kept first, so that it outlives the tree.
	CSharedDataScope shared;
	CSharedObjectScope writable;
	zem::CObject* root = nullptr;
	CRecordingConnector* connector = nullptr;
	zem::CAudioInterfaceClient* client = nullptr;
	std::string error;
};

} // namespace zem_test

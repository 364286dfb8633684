/*
 * Builds a small plug-in object tree in its constructor and attaches one editor tree to it. The
 * base side holds the parameters and the interface base; the editor side reaches it through the
 * root pointer and a connector path. Commands go in through baseConnector, and clientConnector
 * fetches the answers when it is polled. Creation errors are logged and not returned, so callers
 * need isComplete() before they use the object pointers. The shared tree has to be there first,
 * and teardown runs editor first, instance second.
 */
#pragma once

// A minimal instance and one editor joined by the in-process connectors, built in code (no
// compiled XML, no test framework), for benchmarks and the interface fuzz entry.
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Core/CClassRegistry.h"
#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "KespCompressor/CCreatorTables.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "UI/CStdEventBridge.h"
#include "support/SharedDataScope.h"

#include <initializer_list>
#include <utility>

namespace zem_test {

class CParamInterfaceInstance
{
public:
	static constexpr int kParamCount = 4;

	CParamInterfaceInstance()
	{
		// The plug-in's shared tree (the visualisation collector finds its definitions there).
		zem::CErrorChain::logAndRelease(m_sharedData.error);
		// The chain was given up by logAndRelease, so the pointer is cleared and nothing can reach
		// the released object through the scope.
		m_sharedData.error = nullptr;
		info.name = "audio.param";
		info.visualName = "Param";
		// A range and a converter, so that editors can show and move it.
		info.converterNames.add("shared::audio.paramcvt.real");
		info.minValues.add(0.0);
		info.maxValues.add(1.0);
		// The converter name has to be in the list before this call, which works from that list.
		zem::CErrorChain::logAndRelease(info.parseConverterNames());
		info.defValues.reset(1, zem::kParamDataReal, false, false);
		// The block carries only a pointer to this local, so it must stay alive until setValues
		// has run. 0.5 sits midway in the range 0 to 1.
		const double value = 0.5;
		zem::CAudioParamValueBlock block;
		info.defValues.setBlockFormat(block);
		block.elementCount = 1;
		block.values = &value;
		info.defValues.setValues(block);
		info.defValues.updateDefaults();

		root = zem::zemNew<zem::CObject>();
		root->initRoot();
		// Each child is initialised as it is made, and its ^ references name siblings, so the
		// order matters: env before the collectors, and the connector and both collectors before
		// the interface base.
		zem::CObject* plugin = add(root, "core:object", "plugin", {});
		env = dynamic_cast<zem::CAudioEnv*>(add(plugin, "audio:audio-env", "env", {}));
		collector = dynamic_cast<zem::CAudioParamCollector*>(add(plugin, "audio:param-collector", "param-collector", {{"env", "^env"}}));
		baseConnector = dynamic_cast<zem::CParamInterfaceBaseConnectorUni*>(
			add(plugin, "other:param-interface-base-connector-uni", "interface-base-connector", {}));
		add(plugin, "audio:viz-collector", "viz-collector", {{"env", "^env"}, {"param-collector", "^param-collector"}});
		base = dynamic_cast<zem::CAudioInterfaceBase*>(add(plugin, "audio:interface-base", "interface-base",
			{{"base-connector", "^interface-base-connector"}, {"param-collector", "^param-collector"},
				{"viz-collector", "^viz-collector"}, {"undo-count-max", "32"}}));
		// Gives plugin.p0 to plugin.p3 the same description, range and default.
		if (collector != nullptr)
			for (int i = 0; i < kParamCount; ++i)
				collector->getParam(paramName(i))->setInfo(&info, nullptr, {nullptr, nullptr, true});

		editorRoot = zem::zemNew<zem::CStdEventBridge>();
		editorRoot->initRoot(zem::zemNew<zem::CEventRegistry>());
		// Hands over the address of the root member, not its value. It must be set before the
		// client connector is made, whose base-connector path starts at that root.
		zem::CErrorChain::release(editorRoot->setAttrPtr(zem::CString("BaseConnectorRootPtr"), &root, false));
		clientConnector = dynamic_cast<zem::CParamInterfaceClientConnectorUni*>(add(editorRoot,
			"other:param-interface-client-connector-uni", "interface-client-connector",
			{{"base-connector", "plugin.interface-base-connector"}}));
		client = dynamic_cast<zem::CAudioInterfaceClient*>(
			add(editorRoot, "audio:interface-client", "interface-client", {{"client-connector", "^interface-client-connector"}}));
	}
	// The editor goes first, while the base connector it is joined to still exists.
	~CParamInterfaceInstance()
	{
		editorRoot->release();
		if (collector != nullptr)
		{
			// Taking the list makes the caller its owner. It has to happen before the root is
			// released, because the collector belongs to that tree.
			zem::CAudioParamChangeList* pending = collector->takePendingChanges();
			zem::freeParamChangeList(pending);
		}
		root->release();
	}
	// A copy would release both trees twice, and the editor holds the address of this object's
	// root member.
	CParamInterfaceInstance(const CParamInterfaceInstance&) = delete;
	CParamInterfaceInstance& operator=(const CParamInterfaceInstance&) = delete;

	bool isComplete() const
	{
		return env != nullptr && collector != nullptr && baseConnector != nullptr && base != nullptr
			&& clientConnector != nullptr && client != nullptr;
	}
	static zem::CString paramName(int i) { return zem::CString("plugin.p") + zem::CString::fromInt(i).c_str(); }

	zem::CAudioParamInfo info;
	zem::CObject* root = nullptr;
	zem::CAudioEnv* env = nullptr;
	zem::CAudioParamCollector* collector = nullptr;
	zem::CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
	zem::CAudioInterfaceBase* base = nullptr;
	zem::CObject* editorRoot = nullptr;
	zem::CParamInterfaceClientConnectorUni* clientConnector = nullptr;
	zem::CAudioInterfaceClient* client = nullptr;

private:
	// A child made and initialised as the loader does; null when that failed.
	static zem::CObject* add(zem::CObject* parent, const char* tag, const char* name,
		std::initializer_list<std::pair<const char*, const char*>> attrs)
	{
		zem::CAttrMap map;
		for (const auto& [key, value] : attrs)
			map.findOrInsertCStr(key)->value.setFromString(zem::CString(value));
		zem::CObject* child = nullptr;
		zem::CErrorChain* error = parent->createChild(child, zem::CString(tag), zem::CString(name), false, nullptr, &map);
		// Noted before the chain is released below; on failure the caller gets null whatever child
		// was set to.
		const bool failed = error != nullptr;
		zem::CErrorChain::logAndRelease(error);
		return failed ? nullptr : child;
	}

	// As a member it is built before the constructor body and destroyed after the destructor body,
	// so the shared tree outlasts both object trees.
	CSharedDataScope m_sharedData;
};

} // namespace zem_test

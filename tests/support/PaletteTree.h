#pragma once

// A small palette in an editor-like tree ("ui.palette") for the colour tests, with a listener
// that counts the palette's "dynamic-palette-updated", and, on request, its palette parameter
// over a recording connector.
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CStdEventBridge.h"
#include "support/ErrorText.h"
#include "support/SharedDataScope.h"
#include "support/TestTags.h"
#include "support/UIParamTree.h"
#include "support/ViewTree.h"
#include "support/XmlTreeLoading.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zem_test {

// The top-level colours take the palette's values through references, as the editor's do;
// attributes in `extra` replace those.
inline std::string paletteColor(const std::string& name, const std::string& extra, const std::string& children = "")
{
	static const char* const defaults[][2] = {{"brightness", "{*/^ brightness}"}, {"contrast", "{*/^ contrast}"},
		{"opacity", "{*/^ opacity}"}, {"tone", "{*/^ tone}"}, {"gradient-size", "{*/^ gradient-size}"},
		{"hover-brightness", "{*/^cmods hover-brightness}"}};
	std::string attrs = " " + extra;
	for (const auto& entry : defaults)
		if (attrs.find(std::string(" ") + entry[0] + "=") == std::string::npos)
			attrs += std::string(" ") + entry[0] + "='" + entry[1] + "'";
	return "<ui:dynamic-color name='" + name + "' palette='^'" + attrs + ">" + children + "</ui:dynamic-color>";
}

// A palette of the editor's shape holding the given colours; withParam: its palette parameter
// through a bridge ("ui.uicolor-palette-bridge") of a recording client, as the editor binds it.
inline std::string paletteXml(const std::string& colours, bool withParam = false)
{
	const std::string client = withParam ? recordingClientXml() + bridgeXml("uicolor-palette-bridge", kPaletteParamName) : "";
	const std::string param = withParam ? "<ui:ui-param name='ui-param-palette' bridge='ui.uicolor-palette-bridge'/>" : "";
	return "<core:object><test:palette-bridge name='ui'>" + client +
		"<ui:dynamic-palette name='palette' brightness='0' contrast='0.5' gradient-size='1' opacity='1.0' tone='454545' "
		"color-list='.color-list'>"
		"<core:object name='cmods' hover-brightness='6'/>" +
		param + "<ui:value-list-manual name='color-list'/>" + colours +
		"</ui:dynamic-palette><test:palette-listener name='listener'/></test:palette-bridge></core:object>";
}

class CPaletteTree
{
public:
	// withParam: the palette parameter is described (an empty record) and bound before this returns.
	explicit CPaletteTree(const std::string& colours, const char* name = "PaletteTree.xml", bool withParam = false)
		: shared(withParam ? std::make_unique<CSharedDataScope>() : nullptr)
	{
		registerPluginTags();
		if (withParam)
			registerUIParamTestTags();
		registerTag("test:palette-bridge", &createObject<zem::CStdEventBridge>, nullptr);
		registerTag("test:palette-listener", &createObject<zem::CObject>, [](zem::CClassDescriptor& descriptor) {
			descriptor.bindEvent("on-updated", [](zem::CObject* object) -> zem::CErrorChain* {
				return object->setAttrInt(zem::CString("count"), object->getAttrInt("count") + 1, true);
			});
		});
		registerXml(name, paletteXml(colours, withParam));
		root = zem::zemNew<zem::CObject>();
		root->initRoot(zem::zemNew<zem::CEventRegistry>());
		error = takeFirstLine(root->loadXMLData(zem::CString(name), true));
		palette = dynamic_cast<zem::CDynamicPalette*>(root->findObject(zem::CString("ui.palette")));
		listener = root->findObject(zem::CString("ui.listener"));
		if (palette != nullptr && listener != nullptr)
			listener->listenObject(palette->getFullName(), zem::CString("dynamic-palette-updated"), zem::CString("on-updated"));
		connector = dynamic_cast<CRecordingConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
		param = dynamic_cast<zem::CUIParam*>(root->findObject(zem::CString("ui.palette.ui-param-palette")));
		if (connector != nullptr)
		{
			connector->describe(kPaletteParamName, paletteParamSpec());
			connector->pollBaseData();
		}
	}
	~CPaletteTree() { root->release(); }
	CPaletteTree(const CPaletteTree&) = delete;
	CPaletteTree& operator=(const CPaletteTree&) = delete;

	zem::CDynamicColor* color(const char* path) const
	{
		return dynamic_cast<zem::CDynamicColor*>(root->findObject(zem::CString((std::string("ui.palette.") + path).c_str())));
	}
	int updates() const { return listener != nullptr ? listener->getAttrInt("count") : -1; }

	// The converters the palette parameter's description names; first, so that it outlives the tree.
	std::unique_ptr<CSharedDataScope> shared;
	CSharedObjectScope writable;
	zem::CObject* root = nullptr;
	// With the parameter only.
	CRecordingConnector* connector = nullptr;
	zem::CUIParam* param = nullptr;
	zem::CDynamicPalette* palette = nullptr;
	zem::CObject* listener = nullptr;
	std::string error;
};

} // namespace zem_test

#pragma once

// A small palette in an editor-like tree ("ui.palette") for the colour tests, with a listener
// that counts the palette's "dynamic-palette-updated".
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CStdEventBridge.h"
#include "support/ErrorText.h"
#include "support/TestTags.h"
#include "support/ViewTree.h"
#include "support/XmlTreeLoading.h"

#include <cstdint>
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

// A palette of the editor's shape holding the given colours.
inline std::string paletteXml(const std::string& colours)
{
	return "<core:object><test:palette-bridge name='ui'>"
		   "<ui:dynamic-palette name='palette' brightness='0' contrast='0.5' gradient-size='1' opacity='1.0' tone='454545' color-list='.color-list'>"
		   "<core:object name='cmods' hover-brightness='6'/><ui:value-list-manual name='color-list'/>" +
		colours +
		"</ui:dynamic-palette><test:palette-listener name='listener'/></test:palette-bridge></core:object>";
}

class CPaletteTree
{
public:
	explicit CPaletteTree(const std::string& colours, const char* name = "PaletteTree.xml")
	{
		registerPluginTags();
		registerTag("test:palette-bridge", &createObject<zem::CStdEventBridge>, nullptr);
		registerTag("test:palette-listener", &createObject<zem::CObject>, [](zem::CClassDescriptor& descriptor) {
			descriptor.bindEvent("on-updated", [](zem::CObject* object) -> zem::CErrorChain* {
				return object->setAttrInt(zem::CString("count"), object->getAttrInt("count") + 1, true);
			});
		});
		registerXml(name, paletteXml(colours));
		root = zem::zemNew<zem::CObject>();
		root->initRoot(zem::zemNew<zem::CEventRegistry>());
		error = takeFirstLine(root->loadXMLData(zem::CString(name), true));
		palette = dynamic_cast<zem::CDynamicPalette*>(root->findObject(zem::CString("ui.palette")));
		listener = root->findObject(zem::CString("ui.listener"));
		if (palette != nullptr && listener != nullptr)
			listener->listenObject(palette->getFullName(), zem::CString("dynamic-palette-updated"), zem::CString("on-updated"));
	}
	~CPaletteTree() { root->release(); }
	CPaletteTree(const CPaletteTree&) = delete;
	CPaletteTree& operator=(const CPaletteTree&) = delete;

	zem::CDynamicColor* color(const char* path) const
	{
		return dynamic_cast<zem::CDynamicColor*>(root->findObject(zem::CString((std::string("ui.palette.") + path).c_str())));
	}
	int updates() const { return listener != nullptr ? listener->getAttrInt("count") : -1; }

	CSharedObjectScope writable;
	zem::CObject* root = nullptr;
	zem::CDynamicPalette* palette = nullptr;
	zem::CObject* listener = nullptr;
	std::string error;
};

} // namespace zem_test

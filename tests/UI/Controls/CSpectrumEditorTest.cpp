// The spectrum view as the template "ui:spectrum" of "UserInterface.xml" makes it, in the editor's
// own tree: its defaults, its channel lists and its timer, and packets through the editor's hub.
#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CAttrMap.h"
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CValueList.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CSpectrum.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

class CSpectrumEditor : public zem_test::CEditorTreeTest
{
};

TEST_F(CSpectrumEditor, TheTemplateMakesALiveViewOfTheContainersStream)
{
	CObject* ui = find("ui");
	ASSERT_NE(ui, nullptr);
	// What the container gives its views: the stream, the group selector, the swatch and the axes.
	CObject* axis = nullptr;
	CAttrMap levelAttrs;
	levelAttrs.findOrInsertCStr("min")->value.setFromString(CString("-90"));
	levelAttrs.findOrInsertCStr("max")->value.setFromString(CString("0"));
	ASSERT_EQ("", zem_test::takeText(ui->createChild(axis, CString("ui:min-max"), CString("test-levels"), false, nullptr, &levelAttrs)));
	ASSERT_EQ("", zem_test::takeText(ui->createChild(axis, CString("ui:min-max"), CString("test-freqs"), false, nullptr, &levelAttrs)));
	CObject* place = nullptr;
	CAttrMap placeAttrs;
	const char* const given[][2] = {{"viz-name", "plugin.modMain.modKespCompressor.modSpectrum"}, {"group-selector", "ui.groupsel"},
		{"color-swatch", "ui.palette.color-swatch-spectrum"}, {"min-max", "ui.test-levels"}, {"min-max-freq", "ui.test-freqs"}};
	for (const auto& attr : given)
		placeAttrs.findOrInsertCStr(attr[0])->value.setFromString(CString(attr[1]));
	CObject* window = find("ui.main-window");
	ASSERT_NE(window, nullptr);
	ASSERT_EQ("", zem_test::takeText(window->createChild(place, CString("ui:view"), CString("test-graph"), false, nullptr, &placeAttrs)));
	CSpectrum* spectrum = nullptr;
	ASSERT_EQ("", zem_test::takeText(place->createChild(spectrum, CString("ui:spectrum"), CString("spectrum"), true)));
	ASSERT_NE(spectrum, nullptr);

	EXPECT_EQ(zem_test::text(spectrum->getAttrString("viz-name")), "plugin.modMain.modKespCompressor.modSpectrum");
	ASSERT_NE(spectrum->getUpdateTimer(), nullptr);
	EXPECT_DOUBLE_EQ(spectrum->getUpdateTimer()->getAttrDouble("interval"), 1.0);
	EXPECT_FALSE(spectrum->getIsFilled());
	for (const char* list : {".audio-channel-list", ".audio-channel-names", ".audio-group-name"})
		EXPECT_NE(dynamic_cast<CValueList*>(spectrum->findObject(CString(list))), nullptr) << list;
	// No settings bridges in this editor: no setting children.
	EXPECT_EQ(spectrum->findObject(CString(".ui-param-slope")), nullptr);

	// Without an instance the group has no active channels: the view shows nothing, whatever comes.
	auto* hub = dynamic_cast<CVizExchange*>(find("ui.viz-exchange"));
	ASSERT_NE(hub, nullptr);
	CAudioVizDataSpectrum packet;
	packet.values.resize(1025);
	spectrum->onVizData(CString("plugin.modMain.modKespCompressor.modSpectrum"), &packet);
	EXPECT_FALSE(spectrum->hasData());
	EXPECT_EQ(spectrum->levelAtColumn(0), CSpectrumCurve::kSilentDb);
	spectrum->detachFromParent();
	spectrum->release();
}

} // namespace
} // namespace ZEM_UNITY_ID

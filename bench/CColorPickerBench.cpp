// One tick of the colour editor that changes "Panel" in the editor's own description: the
// parameter record written, the palette recomputed, the style derived again and the main
// window repainted whole at scale 1. The goal is one tick period, 65 ms.
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "KespCompressor/CStaticInit.h"
#include "UI/CDynamicPalette.h"
#include "UI/CStyle.h"
#include "UI/CView.h"
#include "UI/Controls/CColorPicker.h"
#include "support/UIParamTree.h"
#include "support/ViewPaintHarness.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

namespace {

std::string chainText(zem::CErrorChain* chain)
{
	std::string text = chain != nullptr ? zem::CErrorChain::getText(chain).toNarrow().c_str() : "";
	zem::CErrorChain::release(chain);
	return text;
}

void BM_ColorPickerTickChangingPanel(benchmark::State& state)
{
	zem::staticInit();
	{
		// Preferences go to a folder of the run's own, removed at the end.
		char folder[] = "/tmp/zem-bench-XXXXXX";
		const std::string prefs = mkdtemp(folder) != nullptr ? std::string(folder) + "/prefs/" : std::string();
		for (zem::CAppData* scope : {zem::CAppData::getGlobalScope(), zem::CAppData::getGroupScope(), zem::CAppData::getLocalScope()})
			if (scope != nullptr && !prefs.empty())
				scope->setBaseFolders(zem::CString(), zem::CString(prefs.c_str()));
		zem::CObject* root = nullptr;
		std::string error = chainText(zem::theApplication->initRootObject(root, zem::CString()));
		if (error.empty())
			error = chainText(root->loadXMLData(zem::CString("UserInterface.xml"), true));
		auto* palette = root != nullptr ? dynamic_cast<zem::CDynamicPalette*>(root->findObject(zem::CString("ui.palette"))) : nullptr;
		auto* style = root != nullptr ? dynamic_cast<zem::CStyle*>(root->findObject(zem::CString("ui.style"))) : nullptr;
		auto* mainWindow = root != nullptr ? dynamic_cast<zem::CView*>(root->findObject(zem::CString("ui.main-window"))) : nullptr;
		zem::CObject* window = nullptr;
		if (error.empty() && mainWindow != nullptr)
			error = chainText(mainWindow->createChild(window, zem::CString("ui:uicolor-editor"), zem::CString("popup-1"), true));
		auto* picker = window != nullptr ? dynamic_cast<zem::CColorPicker*>(window->findObject(zem::CString(".color-picker"))) : nullptr;
		zem::CObject* list = picker != nullptr ? picker->findObject(zem::CString(".color-selector.list")) : nullptr;
		if (!error.empty() || palette == nullptr || style == nullptr || picker == nullptr || list == nullptr)
			state.SkipWithError(error.empty() ? "the colour editor is incomplete" : error.c_str());
		else
		{
			// The palette parameter over a recording connector: each write is one command.
			zem_test::CRecordingClient recording = zem_test::bindEditorPalette(root);
			// The list row of "Panel".
			for (int row = 0; row < 8; ++row)
			{
				zem::CErrorChain::release(list->setAttrInt(zem::CString("selected-paragraph"), row, true));
				zem::CErrorChain::release(picker->onColorIndexUpdate());
				if (picker->currentColor.get() == palette->findObject(zem::CString(".Panel")))
					break;
			}
			zem::CErrorChain::release(picker->onUpdateTimer());
			zem_test::CViewPaintHarness harness(mainWindow, 2);
			harness.openWindow(598, 296, 1.0);
			harness.paint();
			zem::CObject* contrast = picker->contrastParam.get();
			double value = 0.4;
			int writes = 0;
			for (auto _ : state)
			{
				value = value == 0.4 ? 0.6 : 0.4;
				if (auto* slider = dynamic_cast<zem::CUIParam*>(contrast))
					slider->setNormValue(0, -1, value);
				zem::CErrorChain::release(picker->onContrastUpdate());
				zem::CErrorChain::release(picker->onUpdateTimer());
				zem::CErrorChain::release(style->updateStyle());
				harness.invalidateAll();
				benchmark::DoNotOptimize(harness.paint());
				// The connector keeps what it was sent; counted and dropped as the run goes.
				if (recording.connector != nullptr)
				{
					writes += recording.connector->count("change-param");
					recording.connector->clear();
				}
			}
			state.counters["writes"] = writes;
		}
		if (root != nullptr)
			root->release();
		std::error_code ignored;
		if (!prefs.empty())
			std::filesystem::remove_all(folder, ignored);
	}
	zem::staticShutdown();
}
BENCHMARK(BM_ColorPickerTickChangingPanel)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID

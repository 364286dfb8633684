// What a popup list asks of the key filter's preset drop-down when it opens on 16 presets: the
// item states dropped, the items fetched and each tested for availability, as the popup's text
// view does. The goal is well under 1 ms; nothing of the selector runs per frame.
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "KespCompressor/CStaticInit.h"
#include "UI/CPresetBankStore.h"
#include "UI/Controls/CQuickPresetSelector.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace ZEM_UNITY_ID {
namespace {

std::string chainText(zem::CErrorChain* chain)
{
	std::string text = chain != nullptr ? zem::CErrorChain::getText(chain).toNarrow().c_str() : "";
	zem::CErrorChain::release(chain);
	return text;
}

void BM_QuickPresetSelectorPopupItems16(benchmark::State& state)
{
	zem::staticInit();
	{
		char folder[] = "/tmp/zem-bench-XXXXXX";
		const std::string base = mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
		const std::string prefs = base.empty() ? std::string() : base + "/prefs/";
		for (zem::CAppData* scope : {zem::CAppData::getGlobalScope(), zem::CAppData::getGroupScope(), zem::CAppData::getLocalScope()})
			if (scope != nullptr && !prefs.empty())
				scope->setBaseFolders(zem::CString(), zem::CString(prefs.c_str()));
		// 16 key filters in the main store, read when the editor starts.
		zem::CPresetBankStore store;
		zem::CAudioPresetBank* bank = store.banks.addNew();
		bank->name = zem::CString("Bench");
		for (int i = 0; i < 16; ++i)
			bank->presets.addNew()->name = zem::CString("ZMKF:Key filter ") + zem::CString::fromInt(i);
		store.setLocation(zem::CAppData::getLocalScope(), zem::CString("eq-presets"));
		std::string error = chainText(store.save(nullptr));
		zem::CObject* root = nullptr;
		if (error.empty())
			error = chainText(zem::theApplication->initRootObject(root, zem::CString()));
		if (error.empty())
			error = chainText(root->loadXMLData(zem::CString("UserInterface.xml"), true));
		auto* selector = root != nullptr ? dynamic_cast<zem::CQuickPresetSelector*>(root->findObject(
			zem::CString("ui.main-window.c.body.keyfilter.title.presets"))) : nullptr;
		if (!error.empty() || selector == nullptr || selector->getMainNames().count() != 16)
			state.SkipWithError(error.empty() ? "the selector did not list the 16 presets" : error.c_str());
		else
		{
			for (auto _ : state)
			{
				selector->clearItemStates(0);
				zem::CStringList items;
				selector->getItems(0, items);
				int available = 0;
				for (int i = 0; i < items.count(); ++i)
					available += selector->isItemUnavailable(0, i) ? 0 : 1;
				benchmark::DoNotOptimize(available);
			}
		}
		if (root != nullptr)
			root->release();
		if (!base.empty())
			std::system(("rm -rf '" + base + "'").c_str());
	}
	zem::staticShutdown();
}
BENCHMARK(BM_QuickPresetSelectorPopupItems16)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID

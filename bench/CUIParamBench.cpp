#include "Audio/CAudioParamChangeList.h"
#include "Core/CAttrMap.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "support/ParamInterfaceInstance.h"
#include "support/UIParamTree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace ZEM_UNITY_ID {
namespace {

namespace {

zem::CObject* add(zem::CObject* parent, const char* tag, const char* name, std::initializer_list<std::pair<const char*, const char*>> attrs)
{
	zem::CAttrMap map;
	for (const auto& [key, value] : attrs)
		map.findOrInsertCStr(key)->value.setFromString(zem::CString(value));
	zem::CObject* child = nullptr;
	zem::CErrorChain* error = parent->createChild(child, zem::CString(tag), zem::CString(name), false, nullptr, &map);
	const bool failed = error != nullptr;
	zem::CErrorChain::release(error);
	return failed ? nullptr : child;
}

// A knob's step in a drag: the UI parameter's setNormValue sends "change-param" to the instance
// in the same process (which applies it at once), echoes it into the bridge's copy (the handler
// hears of it) and delivers what the instance answered (its "update-param").
void BM_UIParamSetNormValueRoundTrip(benchmark::State& state)
{
	zem_test::CParamInterfaceInstance instance;
	zem_test::registerUIParamTestTags();
	zem::CObject* bridge = instance.isComplete() ? add(instance.editorRoot, "ui:param-bridge", "p-bridge",
												  {{"param", "plugin.p0"}, {"interface-client", "interface-client"}})
												: nullptr;
	zem::CObject* handler = bridge != nullptr ? add(instance.editorRoot, "test:param-handler", "h", {}) : nullptr;
	auto* param = handler != nullptr ? dynamic_cast<zem::CUIParam*>(add(handler, "ui:ui-param", "knob", {{"bridge", "p-bridge"}})) : nullptr;
	if (param == nullptr)
	{
		state.SkipWithError("editor not built");
		return;
	}
	instance.clientConnector->pollBaseData();
	if (!param->isUIParamActive())
	{
		state.SkipWithError("the parameter's description did not arrive");
		return;
	}
	auto& heard = static_cast<zem_test::CRecordingParamHandler*>(handler)->events;
	double value = 0.0;
	int step = 0;
	param->beginEdit();
	for (auto _ : state)
	{
		value = (step++ % 1000) * 0.001;
		param->setNormValue(0, -1, value);
		// The recording handler keeps what it heard: not across steps.
		heard.clear();
	}
	param->endEdit();
	if (std::fabs(param->getNormValue()[0] - value) > 1e-12)
		state.SkipWithError("the change did not arrive");
	// The processing side's list would be taken by the audio thread.
	zem::CAudioParamChangeList* pending = instance.collector->takePendingChanges();
	zem::freeParamChangeList(pending);
}
BENCHMARK(BM_UIParamSetNormValueRoundTrip);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID

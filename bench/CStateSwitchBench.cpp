#include "Core/CErrorChain.h"
#include "UI/CStateSwitch.h"
#include "support/StateSwitchTree.h"

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

// One evaluation of a three-group condition over two bridges, the last group holding.
void BM_StateSwitchEvaluate(benchmark::State& state)
{
	zem_test::CStateSwitchTree tree("<ui:state-switch name='switch' bridge='ui.d-bridge'/>");
	zem::CStateSwitch* sw = tree.sw();
	zem::CStateSwitch::CState parsed;
	zem::CErrorChain* error = sw != nullptr
		? sw->buildExpression(zem::CString("ui.b-bridge=1 2 3|ui.b-bridge!=0&ui.c-bridge=5|ui.b-bridge[2]=0 7&=0"), parsed)
		: nullptr;
	if (sw == nullptr || error != nullptr || !tree.error.empty())
	{
		zem::CErrorChain::release(error);
		state.SkipWithError("switch not built");
		return;
	}
	bool holds = false;
	for (auto _ : state)
	{
		holds = sw->evaluateCondition(parsed);
		benchmark::DoNotOptimize(holds);
	}
	if (!holds)
		state.SkipWithError("the condition did not hold");
}
BENCHMARK(BM_StateSwitchEvaluate);

// A value change of a switch with four conditional states and a default one: evaluation, and the
// holding state's attribute set on its target.
void BM_StateSwitchUpdate(benchmark::State& state)
{
	zem_test::CStateSwitchTree tree("<ui:state-switch name='switch' bridge='ui.b-bridge'>"
									"<ui:state-data if='1' state-target='^u' state-attrs='value' value='1'/>"
									"<ui:state-data if='2' state-target='^u' state-attrs='value' value='2'/>"
									"<ui:state-data if='ui.c-bridge=3' state-target='^u' state-attrs='value' value='3'/>"
									"<ui:state-data if='=!0 1 2' state-target='^u' state-attrs='value' value='4'/>"
									"<ui:state-data state-target='^u' state-attrs='value' value='0'/>"
									"</ui:state-switch>");
	zem::CStateSwitch* sw = tree.sw();
	if (sw == nullptr || !tree.error.empty())
	{
		state.SkipWithError("switch not built");
		return;
	}
	for (auto _ : state)
	{
		zem::CErrorChain* error = sw->updateStates(false);
		if (error != nullptr)
		{
			zem::CErrorChain::release(error);
			state.SkipWithError("update failed");
			break;
		}
	}
}
BENCHMARK(BM_StateSwitchUpdate);

} // namespace
} // namespace ZEM_UNITY_ID

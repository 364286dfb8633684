// One step of a value control's drag in the editor over the in-process instance: a pointer move
// as the window delivers it, routed to the pressed control, the controller's arithmetic, the
// value written through the bridge into the open undo step and sent to the instance. The goal is
// under 50 µs per step, so that 1,000 moves take under 50 ms and a 1 kHz pointer never queues.
#include "KespCompressor/CStaticInit.h"
#include "UI/Controls/CUIParamController.h"
#include "support/CompressorInstance.h"
#include "support/ParamControllerTree.h"

#include <benchmark/benchmark.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

void BM_UIParamControllerDragStep(benchmark::State& state)
{
	zem::staticInit();
	{
		zem_test::CCompressorInstance instance;
		std::string error = instance.initError;
		if (error.empty())
		{
			instance.connectInterface();
			instance.start(48000.0, 2);
		}
		zem_test::CThresholdControlEditor editor;
		if (error.empty())
			error = editor.open(instance.getInstanceRoot());
		if (error.empty())
			error = editor.pointer("mouse-button", 0, true);
		if (!error.empty())
			state.SkipWithError(error.c_str());
		else
		{
			// Up and down within the range, one point per event, so every step writes. The engine
			// takes the pending changes at each block: a 512-frame block at 48 kHz every ten moves
			// of a 1 kHz pointer, outside the timing.
			double dy = 0.0;
			double direction = -1.0;
			int moves = 0;
			for (auto _ : state)
			{
				if (++moves % 10 == 0)
				{
					state.PauseTiming();
					instance.run([](int, std::int64_t) { return 0.0; }, 512);
					state.ResumeTiming();
				}
				dy += direction;
				if (dy <= -60.0 || dy >= 0.0)
					direction = -direction;
				const std::string failed = editor.pointer("mouse-move", dy, false);
				if (!failed.empty())
				{
					state.SkipWithError(failed.c_str());
					break;
				}
			}
			// The release closes the drag's undo step; the next block takes the changes.
			static_cast<void>(editor.pointer("mouse-button", dy, false));
			instance.run([](int, std::int64_t) { return 0.0; }, 64);
		}
	}
	zem::staticShutdown();
}
BENCHMARK(BM_UIParamControllerDragStep)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID

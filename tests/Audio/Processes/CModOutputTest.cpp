#include "Audio/Processes/CModOutput.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CProcessRig;

// The sink reports the latency of what reaches it to the environment when its layout changes,
// and leaves its gathered buffers for the engine to read.
TEST(CModOutput, WritesTheLatencyOnLayoutChange)
{
	CProcessRig rig("test/output/latency.xml", "<audio:modOutput name='p'/>");
	zem_test::CSignalSource& source = rig.addSource(0, {{0, 0, 0}, {1, 0, 0}}, [](int, std::int64_t) { return 0.5; });
	source.connectOutput(rig.process, 0, 0);
	auto block = [&] {
		source.run(32);
		rig.process->gatherInputs();
		rig.process->process();
		const double* first = rig.process->port0->slots[0]->buffer;
		rig.process->releaseBuffers();
		return first;
	};
	const double* first = block();
	EXPECT_EQ(first, source.handed[0]);
	EXPECT_EQ(rig.env.latency, 0);
	source.setFormat({{0, 0, 64}, {1, 0, 64}});
	block();
	EXPECT_EQ(rig.env.latency, 64);
}

} // namespace
} // namespace ZEM_UNITY_ID

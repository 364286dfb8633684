/*
 * Drives five audio processes in series, 256 frames at a time, while their parameter values are
 * rewritten between blocks, and counts the heap calls and mutex waits this causes. The fixture
 * builds the processes from an XML tree, points their parameters at storages it owns and joins
 * them between a generated signal and a sink. A step edits one storage in place, flags the process
 * that reads it, runs the chain from source to sink and takes the flags back. Uncounted steps come
 * first, so that the counted ones repeat states already visited.
 */
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModLeveler.h"
#include "Audio/Processes/CModMSCoder.h"
#include "Audio/Processes/CModRouter.h"
#include "Audio/Processes/CModSidechain.h"
#include "support/AllocationHook.h"
#include "support/ProcessGraphSupport.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// Input router, mid/side coder, solo switch, key selector and leveler in series between a
// four-channel source and a sink, each reading storages the test changes in place.
class CSignalPath
{
public:
	CSignalPath()
	{
		std::string error;
		m_root = zem_test::loadTree("test/signalpath/realtime.xml",
			"<core:object><audio:modRouter name='router'/><audio:modMSCoder name='coder'/>"
			"<audio:modBypass name='solo'/><audio:modSidechain name='key'/>"
			"<audio:modLeveler name='leveler' is-terminal-whole='true'/></core:object>",
			error);
		EXPECT_EQ(error, "");
		// The order of these names is the order of the chain, and the casts by index below depend
		// on it.
		for (const char* name : {"router", "coder", "solo", "key", "leveler"})
		{
			auto* def = dynamic_cast<CAudioProcessDefBase*>(m_root->findObject(CString(name)));
			CAudioProcessBase* process = def->createProcess();
			process->bufferCache = &cache;
			process->context = &context;
			process->definition = def;
			process->bindParams();
			EXPECT_EQ(process->init(), nullptr);
			processes.push_back(process);
		}
		router = dynamic_cast<CModRouter*>(processes[0]);
		coder = dynamic_cast<CModMSCoder*>(processes[1]);
		solo = dynamic_cast<CModBypass*>(processes[2]);
		key = dynamic_cast<CModSidechain*>(processes[3]);
		// The parameter and the test's own handle point to one storage, so a later write through
		// the handle is what the process reads. The grouping gets no handle because it stays as
		// set here.
		router->params[CModRouter::kParamRouting].storage = routing = values({1, 2, 3, 4});
		router->params[CModRouter::kParamGrouping].storage = values({0, 0, 1, 1});
		coder->params[CModMSCoder::kParamPairs].storage = pairs = values({1, 1, 0, 0});
		key->params[CModSidechain::kParamSource].storage = sources = values({0, 1, 2, 3});
		soloValues = &m_storages.emplace_back();
		soloValues->reset(1, kParamDataReal, false, true);
		for (int g = 0; g < 2; ++g)
		{
			// One solo value per group, both off at the start; the two groups are those of the
			// grouping {0, 0, 1, 1} above.
			const double zero = 0.0;
			CAudioParamValueBlock block;
			soloValues->setBlockFormat(block);
			block.group = g;
			block.elementCount = 1;
			block.values = &zero;
			soloValues->setValues(block);
		}
		*solo->paramTable.add() = CAudioProcessTerminalBase::CTerminalParam{CModBypassModule::kKeyGroupSolo, 0, false, true, soloValues};
		solo->maxParamIndex = CModBypassModule::kKeyGroupSolo;

		source = std::make_unique<zem_test::CSignalSource>(&cache,
			std::vector<CAudioChannelFormat>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 48000.0,
			[](int c, std::int64_t f) { return 0.1 * (c + 1) * std::sin(0.01 * double(f)); });
		sink = std::make_unique<zem_test::CRecordingSink>(&cache);
		// Nothing needs the recorded signal; the test reads only the sink's update count.
		sink->isRecording = false;
		CAudioProcessBase* previous = source.get();
		for (CAudioProcessBase* process : processes)
		{
			previous->connectOutput(process, 0, 0);
			previous = process;
		}
		previous->connectOutput(sink.get(), 0, 0);
	}
	~CSignalPath()
	{
		// The ends of the chain go first, then the processes from last to first. The tree is
		// released last because each process holds a pointer to its definition in it.
		sink.reset();
		source.reset();
		for (auto it = processes.rbegin(); it != processes.rend(); ++it)
			zemDelete(*it);
		m_root->release();
	}

	CAudioParamStorage* values(const std::vector<double>& list)
	{
		// A deque keeps earlier elements where they are when it grows at the end, so the pointers
		// already handed out stay valid.
		CAudioParamStorage& storage = m_storages.emplace_back();
		storage.reset(1, kParamDataReal, true, false);
		storage.setDefaultElements(list.data(), static_cast<std::int32_t>(list.size()), nullptr);
		return &storage;
	}

	// Block `step` changes the routing, the pairs, the solo and the key sources in turn.
	void runStep(int step)
	{
		// The remainder by 4 picks the kind of change and the quotient picks the row. Step 17
		// gives 17 % 4 = 1 and 17 / 4 % 3 = 1, so the pairs become {0, 2, 2, 0}.
		static const double routings[3][4] = {{1, 2, 3, 4}, {1, 1, 2, 0}, {2, 1, 4, 3}};
		static const double pairings[3][4] = {{1, 1, 0, 0}, {0, 2, 2, 0}, {3, 0, 3, 0}};
		switch (step % 4)
		{
		case 0:
			std::copy(routings[step / 4 % 3], routings[step / 4 % 3] + 4, routing->defaultElements.data());
			touch(router, router->params[CModRouter::kParamRouting].mask);
			break;
		case 1:
			std::copy(pairings[step / 4 % 3], pairings[step / 4 % 3] + 4, pairs->defaultElements.data());
			touch(coder, coder->params[CModMSCoder::kParamPairs].mask);
			break;
		case 2:
			// Flips the solo of groups 0 and 1 alternately: step 2 turns group 0 on, step 6 group
			// 1, and step 10 turns group 0 off again.
			soloValues->groupValues[step / 4 % 2][0] = soloValues->groupValues[step / 4 % 2][0] != 0.0 ? 0.0 : 1.0;
			solo->paramTable[0].mask = ~0u;
			solo->updatePending = 1;
			break;
		default:
			// Step 3 writes 1 to element 0 and step 15 writes 0 to element 3.
			sources->defaultElements[step / 4 % 4] = double((step / 4 + 1) % 4);
			touch(key, key->params[CModSidechain::kParamSource].mask);
			break;
		}
		source->run(256);
		for (CAudioProcessBase* process : processes)
			process->process();
		sink->process();
		// The flags are cleared only after the whole chain has run, so the next block sees just
		// its own change. Clearing the vector keeps its capacity, so later pushes need no memory.
		for (std::uint32_t* mask : m_touched)
			*mask = 0;
		m_touched.clear();
		solo->paramTable[0].mask = 0;
	}

	CAudioBufferCache cache;
	CAudioProcessContext context{nullptr, nullptr, nullptr};
	std::vector<CAudioProcessBase*> processes;
	CModRouter* router = nullptr;
	CModMSCoder* coder = nullptr;
	CModBypass* solo = nullptr;
	CModSidechain* key = nullptr;
	CAudioParamStorage* routing = nullptr;
	CAudioParamStorage* pairs = nullptr;
	CAudioParamStorage* sources = nullptr;
	CAudioParamStorage* soloValues = nullptr;
	std::unique_ptr<zem_test::CSignalSource> source;
	std::unique_ptr<zem_test::CRecordingSink> sink;

private:
	void touch(CAudioProcessBase* process, std::uint32_t& mask)
	{
		mask = ~0u;
		process->updatePending = 1;
		m_touched.push_back(&mask);
	}

	CObject* m_root = nullptr;
	std::deque<CAudioParamStorage> m_storages;
	std::vector<std::uint32_t*> m_touched;
};

} // namespace

// After a warm-up through every state, 500 blocks that each change a routing, a pairing, a solo
// or a key source make no system-heap call and wait on no mutex.
TEST(CAudioRoutingProcess, SignalPathMakesNoHeapCallWhileRoutingChanges)
{
	CSignalPath path;
	// Routings and pairings repeat after 12 steps and solo states after 16, so 96 steps pass the
	// common period of 48 twice and end with both solos off.
	for (int step = 0; step < 96; ++step)
		path.runStep(step);
	zem_test::CAllocationScope scope;
	for (int step = 0; step < 500; ++step)
		path.runStep(step);
	// Taken before the checks, so that work done by the test framework is not counted.
	const zem_test::CAllocationCounts counts = scope.counts();
	EXPECT_GT(path.sink->updates, 0);
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_EQ(counts.mutexWaits, 0u);
}

} // namespace
} // namespace ZEM_UNITY_ID

#include "Audio/CAudioParamValueBlock.h"
#include "Other/CParamInterfaceMessage.h"
#include "support/ParamInterfaceInstance.h"

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// An editor's knob turn: "change-param" runs on the base, "update-param" waits in the client's
// queue and the next poll dispatches it to the listener.
class CCountingListener : public CParamInterfaceParamListener
{
public:
	CErrorChain* onParamInfo(CInputStream& stream) override
	{
		std::int32_t hasDescription = 0;
		if (CErrorChain* error = stream.read(&hasDescription, 4))
			return error;
		CAudioParamInfo* info = nullptr;
		CErrorChain* error = hasDescription != 0 ? loadAudioParamInfo(info, stream) : nullptr;
		zemDelete(info);
		return error;
	}
	CErrorChain* onParamUpdate(const CAudioParamValueBlock& block) override
	{
		last = block.elementCount > 0 ? block.values[0] : -1.0;
		++updates;
		return nullptr;
	}
	double last = 0.0;
	int updates = 0;
};

void BM_ChangeParamRoundTrip(benchmark::State& state)
{
	zem_test::CParamInterfaceInstance instance;
	if (!instance.isComplete())
	{
		state.SkipWithError("instance not built");
		return;
	}
	CCountingListener listener;
	const std::int32_t id = instance.client->listenParam(zem_test::CParamInterfaceInstance::paramName(0), &listener);
	instance.clientConnector->pollBaseData();
	double value = 0.0;
	CAudioParamValueBlock block;
	block.elementCount = 1;
	block.isReplacing = true;
	block.values = &value;
	for (auto _ : state)
	{
		value = value < 1.0 ? value + 0.001 : 0.0;
		instance.client->changeParam(id, block, -1);
		instance.clientConnector->pollBaseData();
	}
	if (listener.last != value)
		state.SkipWithError("the update did not arrive");
	// The processing side's list would be taken by the audio thread.
	CAudioParamChangeList* pending = instance.collector->takePendingChanges();
	freeParamChangeList(pending);
}
BENCHMARK(BM_ChangeParamRoundTrip);

void BM_DispatchThousandQueuedMessages(benchmark::State& state)
{
	zem_test::CParamInterfaceInstance instance;
	if (!instance.isComplete())
	{
		state.SkipWithError("instance not built");
		return;
	}
	instance.clientConnector->pollBaseData();
	for (auto _ : state)
	{
		state.PauseTiming();
		for (std::int32_t i = 0; i < 1000; ++i)
		{
			CParamInterfaceMessage message("update-group-count");
			message.writeInt(i);
			CBuffer<std::uint8_t> bytes;
			message.takeData(bytes);
			instance.baseConnector->sendClientData(0, bytes);
		}
		state.ResumeTiming();
		instance.clientConnector->pollBaseData();
	}
	if (instance.client->getGroupCount() != 999)
		state.SkipWithError("the messages did not arrive");
}
BENCHMARK(BM_DispatchThousandQueuedMessages)->Unit(benchmark::kMicrosecond);

CBuffer<std::uint8_t> resetCommand(std::int32_t listenerId, std::int32_t element)
{
	CParamInterfaceMessage message("reset-param");
	for (std::int32_t value : {listenerId, 0, element, -1, 0})
		message.writeInt(value);
	CBuffer<std::uint8_t> bytes;
	message.takeData(bytes);
	return bytes;
}

// An editor's "reset-param" of element 100,000 in a group of one element, on the host's UI
// thread: the base fills the run with defaults in one write and the editor's poll takes the one
// "update-param" that reports it. Between rounds the group goes back to its single element.
void BM_ResetFarElement(benchmark::State& state)
{
	zem_test::CParamInterfaceInstance instance;
	if (!instance.isComplete())
	{
		state.SkipWithError("instance not built");
		return;
	}
	CCountingListener listener;
	const std::int32_t id = instance.client->listenParam(zem_test::CParamInterfaceInstance::paramName(0), &listener);
	instance.clientConnector->pollBaseData();
	const CBuffer<std::uint8_t> far = resetCommand(id, 100000);
	const CBuffer<std::uint8_t> wholeGroup = resetCommand(id, -1);
	const CAudioParam* param = instance.collector->getParam(zem_test::CParamInterfaceInstance::paramName(0));
	const auto run = [&instance](const CBuffer<std::uint8_t>& bytes) {
		CErrorChain* error = instance.baseConnector->processClientData(bytes.data(), bytes.size());
		const bool ok = error == nullptr;
		CErrorChain::release(error);
		instance.clientConnector->pollBaseData();
		return ok;
	};
	for (auto _ : state)
	{
		if (!run(far))
			state.SkipWithError("the reset was refused");
		state.PauseTiming();
		if (param->currentValues.getGroupLength(0) != 100001)
			state.SkipWithError("the group did not grow");
		run(wholeGroup);
		// The processing side's list would be taken by the audio thread.
		CAudioParamChangeList* pending = instance.collector->takePendingChanges();
		freeParamChangeList(pending);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_ResetFarElement)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID

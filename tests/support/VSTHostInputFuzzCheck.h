/*
 * Turns the input into a run of calls: one leading byte picks the kind of call and the bytes after
 * it give the arguments. A single wrapper is driven through its component, processor and
 * controller interfaces, so each call meets the state left by the earlier ones. After every call
 * the listed parameters are read back, and a broken rule ends the loop. There is no early return,
 * so the clean-up at the end runs in that case too.
 */
#pragma once

// Plays bytes as a host's calls on one adapter instance (stand-in engine): bus arrangements,
// blocks with parameter queues, state loads, controller calls. Whatever the bytes, nothing may
// crash, every answer must be a Linux result code and every stored value must stay in 0..1.
#include "Audio/VST/CAudioWrapperVST3.h"
#include "CStandInEngine.h"
#include "CStrictHost.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zem_test {

class CVSTHostInputReader
{
public:
	CVSTHostInputReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
	bool atEnd() const { return m_position >= m_size; }
	// Past the end this gives 0 and stays put, so a call begun on the last bytes still gets all
	// its arguments.
	std::uint8_t byte() { return m_position < m_size ? m_data[m_position++] : 0; }
	std::uint64_t word()
	{
		// The first byte read becomes the highest: input 01 02 and then nothing more gives
		// 0x0102000000000000.
		std::uint64_t value = 0;
		for (int i = 0; i < 8; ++i)
			value = (value << 8) | byte();
		return value;
	}
	double anyDouble()
	{
		// The bits are taken as they come, so NaN, infinities and huge values reach the wrapper as
		// well.
		const std::uint64_t bits = word();
		double value;
		std::memcpy(&value, &bits, sizeof(value));
		return value;
	}

private:
	const std::uint8_t* m_data;
	std::size_t m_size;
	std::size_t m_position = 0;
};

// False when a rule was broken; the reason goes to *problem.
inline bool playVSTHostInput(const std::uint8_t* data, std::size_t size, const char** problem)
{
	using namespace zem;
	using namespace zem::vst;
	const CVSTEngineFactory previous = vstEngineFactory();
	// Installed before the wrapper exists, so that it cannot pick up the previous factory.
	setVSTEngineFactory(&CStandInEngine::create);
	FUnknown* unknown = CAudioWrapperVST3::create();
	auto* wrapper = static_cast<CAudioWrapperVST3*>(static_cast<CVSTComponentPart*>(static_cast<IComponent*>(unknown)));
	IComponent* component = static_cast<IComponent*>(static_cast<CVSTComponentPart*>(wrapper));
	IAudioProcessor* processor = static_cast<IAudioProcessor*>(wrapper);
	IEditController* controller = static_cast<IEditController*>(static_cast<CVSTControllerPart*>(wrapper));
	bool ok = component->initialize(nullptr) == kResultOk;
	auto check = [&](tresult result) {
		if (result < kNoInterface || result > kOutOfMemory)
		{
			*problem = "an answer is not a Linux result code";
			ok = false;
		}
	};
	CVSTHostInputReader input(data, size);
	vst3host::CProcessBuffers buffers(8, 8, 8, 64, (size % 2) != 0);
	auto* changes = new vst3host::CParameterChanges();
	ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
	check(processor->setupProcessing(setup));
	while (ok && !input.atEnd())
	{
		switch (input.byte() % 6)
		{
		case 0:
		{
			SpeakerArrangement ins[2] = {input.word(), input.word()};
			SpeakerArrangement outs[1] = {input.word()};
			// The input count runs from -1 to 2 (byte 7 gives 3 - 1 = 2); more than 2 would claim
			// entries that ins does not have.
			check(processor->setBusArrangements(ins, static_cast<int32>(input.byte() % 4) - 1, outs, 1));
			break;
		}
		case 1:
		{
			changes->clear();
			const int queues = input.byte() % 6;
			for (int q = 0; q < queues; ++q)
			{
				const ParamID id = input.byte() % 2 == 0 ? input.byte() % 8 : static_cast<ParamID>(input.word());
				// Up to 69 points, with offsets from -128 * 3 = -384 to 127 * 3 = 381, thus also
				// before and after the block.
				std::vector<std::pair<int32, double>> points(input.byte() % 70);
				for (auto& point : points)
					point = {static_cast<int32>(static_cast<std::int8_t>(input.byte())) * 3, input.anyDouble()};
				changes->addQueue(id, points);
			}
			ProcessData& block = buffers.data();
			block.inputParameterChanges = changes;
			// At most 64 samples, the block size announced in setup.
			block.numSamples = static_cast<int32>(input.byte() % 65);
			block.inputs[0].numChannels = input.byte() % 9;
			block.inputs[1].numChannels = input.byte() % 9;
			block.inputs[1].silenceFlags = input.word();
			block.outputs[0].numChannels = input.byte() % 9;
			block.numInputs = input.byte() % 3;
			check(processor->process(block));
			break;
		}
		case 2:
		{
			std::vector<std::uint8_t> state(input.byte() % 48);
			for (auto& b : state)
				b = input.byte();
			auto* stream = new vst3host::CMemoryStream(state);
			check(component->setState(stream));
			stream->release();
			break;
		}
		case 3:
			check(controller->setParamNormalized(input.byte() % 2 == 0 ? input.byte() % 5 : 999, input.anyDouble()));
			break;
		case 4:
		{
			String128 text;
			check(controller->getParamStringByValue(static_cast<ParamID>(input.byte()), input.anyDouble(), text));
			break;
		}
		default:
		{
			BusInfo bus;
			check(component->getBusInfo(input.byte() % 3, input.byte() % 3, static_cast<int8_t>(input.byte()), bus));
			break;
		}
		}
		for (int32 i = 0; i < controller->getParameterCount(); ++i)
		{
			ParameterInfo info;
			controller->getParameterInfo(i, info);
			const double value = controller->getParamNormalized(info.id);
			// Written as a negated range so that NaN, for which both comparisons are false, counts
			// as broken.
			if (!(value >= 0.0 && value <= 1.0))
			{
				*problem = "a parameter left 0..1";
				ok = false;
			}
		}
	}
	changes->release();
	component->terminate();
	unknown->release();
	// Put back last, once the wrapper has been terminated and released.
	setVSTEngineFactory(previous);
	return ok;
}

} // namespace zem_test

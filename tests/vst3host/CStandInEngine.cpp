/*
 * Keeps three normalized parameter values and a program number in atomics and renders audio from
 * them. A block is cut at its event offsets: each piece is rendered with the values current at
 * that moment, then the event goes to the host object given to init, which must therefore have run
 * first. Programs and saved states write the same values, while edits from inside also notify the
 * host once the interface is connected.
 */
#include "CStandInEngine.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem_test {

using namespace zem;

ZEM_ERROR_SOURCE("tests/vst3host/CStandInEngine");

namespace {

constexpr const char* kNames[CStandInEngine::kParamCount] = {"Bypass", "Gain", "Mix"};
constexpr const char* kLabels[CStandInEngine::kParamCount] = {"", "dB", "%"};
constexpr double kDefaults[CStandInEngine::kParamCount] = {0.0, 0.5, 1.0};
constexpr const char* kProgramNames[CStandInEngine::kProgramCount] = {"Init", "Loud", "Soft"};
constexpr double kProgramGains[CStandInEngine::kProgramCount] = {0.5, 0.625, 0.375};
constexpr std::uint32_t kStateMagic = 0x31454953; // "SIE1"

// A NaN fails the first comparison and becomes 0, so it never reaches the stored values.
double clamp01(double v)
{
	return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

} // namespace

CVSTEngine* CStandInEngine::create()
{
	return new CStandInEngine();
}

CErrorChain* CStandInEngine::init(CVSTEngineHost& host)
{
	m_host = &host;
	for (int i = 0; i < kParamCount; ++i)
		m_values[i].store(kDefaults[i]);
	return nullptr;
}

CString CStandInEngine::hostParamName(vst::int32 index) const
{
	return CString(kNames[index]);
}

CString CStandInEngine::hostParamLabel(vst::int32 index) const
{
	return CString(kLabels[index]);
}

double CStandInEngine::hostParamDefault(vst::int32 index) const
{
	return kDefaults[index];
}

double CStandInEngine::hostParamValue(vst::int32 index) const
{
	return m_values[index].load(std::memory_order_relaxed);
}

// Gain maps 0..1 linearly to -24..+24 dB: 0.625 gives 0.625 * 48 - 24 = "6.0".
CString CStandInEngine::hostParamText(vst::int32 index, double normalized) const
{
	char text[32];
	if (index == 0)
		return CString(normalized >= 0.5 ? "On" : "Off");
	if (index == 1)
		std::snprintf(text, sizeof(text), "%.1f", normalized * 48.0 - 24.0);
	else
		std::snprintf(text, sizeof(text), "%.0f", normalized * 100.0);
	return CString(text);
}

// The inverse of hostParamText: a gain of "6" gives (6 + 24) / 48 = 0.625. Unreadable text yields
// the parameter's default, and numbers outside the range are clamped.
double CStandInEngine::hostParamParse(vst::int32 index, const CString& text) const
{
	if (index == 0)
		return text.equals("On") ? 1.0 : (text.equals("Off") ? 0.0 : kDefaults[0]);
	bool ok = false;
	const double value = text.toDouble(&ok);
	if (!ok)
		return kDefaults[index];
	return clamp01(index == 1 ? (value + 24.0) / 48.0 : value / 100.0);
}

void CStandInEngine::setHostParam(vst::int32 index, double normalized)
{
	if (index >= 0 && index < kParamCount)
		m_values[index].store(clamp01(normalized), std::memory_order_relaxed);
}

// Sets gain and full mix but leaves bypass as it was. The program number indexes the gain table,
// so it must be below kProgramCount.
void CStandInEngine::applyProgram(int program)
{
	m_program.store(program);
	m_values[1].store(kProgramGains[program]);
	m_values[2].store(1.0);
}

void CStandInEngine::setCurrentProgram(vst::int32 program)
{
	if (program >= 0 && program < m_programCount)
		applyProgram(program);
}

CString CStandInEngine::programName(vst::int32 program) const
{
	return program >= 0 && program < m_programCount ? CString(kProgramNames[program]) : CString();
}

void CStandInEngine::setSampleFormats(bool inputDouble, bool, bool outputDouble)
{
	m_inputDouble = inputDouble;
	m_outputDouble = outputDouble;
}

void CStandInEngine::updateChannelCounts(vst::int32 totalInputs, vst::int32 sidechain, vst::int32 outputs)
{
	// Repeating the current layout does not count as a reconfiguration. The first call with two
	// inputs, no sidechain and two outputs matches the initial members and returns here.
	if (totalInputs == m_totalInputs && sidechain == m_sidechain && outputs == m_outputs)
		return;
	m_totalInputs = totalInputs;
	m_sidechain = sidechain;
	m_outputs = outputs;
	++m_reconfigures;
}

template<typename T>
void CStandInEngine::render(T** inputs, T** outputs, int from, int to)
{
	// The parameters are read once per call, so a change takes effect only from the next piece.
	const bool bypass = m_values[0].load(std::memory_order_relaxed) >= 0.5;
	// Decibels to a linear factor: 0.5 is 0 dB and gives 1.0, 0.625 is +6 dB and gives about 2.0.
	const double gain = std::pow(10.0, (m_values[1].load(std::memory_order_relaxed) * 48.0 - 24.0) / 20.0);
	const double mix = m_values[2].load(std::memory_order_relaxed);
	// The sidechain channels are counted in the total, so subtracting them leaves the main inputs.
	// An output without a main input gets silence.
	const int mainInputs = m_totalInputs - m_sidechain;
	for (int c = 0; c < m_outputs; ++c)
	{
		if (outputs[c] == nullptr)
			continue;
		const T* in = c < mainInputs && inputs != nullptr ? inputs[c] : nullptr;
		for (int i = from; i < to; ++i)
		{
			const double dry = in != nullptr ? in[i] : 0.0;
			outputs[c][i] = static_cast<T>(bypass ? dry : dry * (1.0 - mix) + dry * gain * mix);
		}
	}
}

void CStandInEngine::processBlock(
	void** inputs, void** outputs, vst::int32 frames, const CVSTBlockEvent* events, vst::int32 eventCount)
{
	++m_blocks;
	// The log keeps this block's events in offset order (stable): the order they are applied in.
	m_loggedEvents = 0;
	for (int e = 0; e < eventCount && m_loggedEvents < kMaxLoggedEvents; ++e)
	{
		int at = m_loggedEvents++;
		// Insertion from the back; the strict comparison keeps events of equal offset in arrival
		// order. Offsets 10, 5, 10 end up as 5, 10, 10 with the first 10 still ahead.
		while (at > 0 && m_eventLog[at - 1].sampleOffset > events[e].sampleOffset)
		{
			m_eventLog[at] = m_eventLog[at - 1];
			--at;
		}
		m_eventLog[at] = events[e];
	}
	if (outputs == nullptr)
		return;
	int position = 0;
	// One pass more than there are events: the last one renders the rest up to the block's end.
	// With 64 frames and one event at 16, the pieces are 0..16 and 16..64.
	for (int e = 0; e <= m_loggedEvents; ++e)
	{
		const int until = e < m_loggedEvents ? m_eventLog[e].sampleOffset : frames;
		// Events sharing an offset, or sitting at 0, have no audio between them and are applied
		// back to back.
		if (until > position)
		{
			if (m_outputDouble)
				render(reinterpret_cast<double**>(inputs), reinterpret_cast<double**>(outputs), position, until);
			else
				render(reinterpret_cast<float**>(inputs), reinterpret_cast<float**>(outputs), position, until);
			position = until;
		}
		if (e < m_loggedEvents)
			m_host->processParamEvent(m_eventLog[e]);
	}
}

CErrorChain* CStandInEngine::savePresetState(COutputStream& stream)
{
	// 32 bytes: magic at 0, program at 4, then the three doubles from 8, in the machine's byte
	// order. loadPresetState reads the same layout.
	std::uint8_t bytes[8 + 8 * kParamCount];
	const std::uint32_t magic = kStateMagic;
	const std::int32_t program = m_program.load();
	std::memcpy(bytes, &magic, 4);
	std::memcpy(bytes + 4, &program, 4);
	for (int i = 0; i < kParamCount; ++i)
	{
		const double value = m_values[i].load();
		std::memcpy(bytes + 8 + 8 * i, &value, 8);
	}
	return ZEM_PASS_UP(stream.write(bytes, sizeof(bytes)));
}

CErrorChain* CStandInEngine::loadPresetState(CInputStream& stream)
{
	std::uint8_t bytes[8 + 8 * kParamCount];
	if (CErrorChain* error = stream.read(bytes, sizeof(bytes)))
		return ZEM_PASS_UP(error);
	std::uint32_t magic = 0;
	std::int32_t program = 0;
	double values[kParamCount];
	std::memcpy(&magic, bytes, 4);
	std::memcpy(&program, bytes + 4, 4);
	std::memcpy(values, bytes + 8, sizeof(values));
	// Everything is checked before anything is stored, so a rejected state leaves the engine
	// unchanged. A NaN value fails the range test too.
	bool valid = magic == kStateMagic && program >= 0 && program < kProgramCount;
	for (double value : values)
		valid = valid && value >= 0.0 && value <= 1.0;
	if (!valid)
		return ZEM_ERROR(nullptr, "@zemstr_CStandInEngine_loadPresetState_Invalid Invalid state.");
	// The values are stored directly rather than through applyProgram, which would replace a saved
	// gain and mix with the program's own.
	m_program.store(program);
	for (int i = 0; i < kParamCount; ++i)
		m_values[i].store(values[i]);
	return nullptr;
}

void CStandInEngine::setHostSpeakerNames(vst::SpeakerArrangement input, vst::SpeakerArrangement sidechain)
{
	m_inputSpeakers = input;
	m_sidechainSpeakers = sidechain;
}

void CStandInEngine::setHostTrackName(const CString& name)
{
	int n = 0;
	// Stops at 129 characters, which leaves the last of the 130 elements for the terminator.
	for (; n < name.length() && n < 129; ++n)
		m_trackName[n] = name.charAt(n);
	m_trackName[n] = 0;
}

void CStandInEngine::editFromInside(int index, double normalized)
{
	setHostParam(index, normalized);
	// The value is read back so the host receives the clamped one: an edit to 1.2 is reported as
	// 1.0.
	if (m_connected)
		m_host->performHostEdit(index, hostParamValue(index));
}

void CStandInEngine::selectProgramFromInside(int program)
{
	applyProgram(program);
	if (m_connected)
		m_host->updateHostProgram();
}

} // namespace zem_test

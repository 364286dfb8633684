/*
 * Carries the VST3 adapter's calls into CAudioWrapper and the wrapper's host hooks back out to the
 * adapter, converting types on the way. Parameter queries go through the list of host-visible
 * parameters and program queries through the master registry; while either is null they answer an
 * empty string or zero. A block's events are queued on the wrapper first and come back through
 * processParamEvent, which hands them to the adapter. The hooks depend on the adapter pointer that
 * init stores.
 */
#include "Audio/VST/CAudioWrapperVSTEngine.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/VST/VSTSpeakers.h"
#include "Core/CStringList.h"
#include "Core/CUnfairLockGuard.h"

#include <atomic>
#include <new>

namespace zem {

CVSTEngine* CAudioWrapperVSTEngine::create()
{
	// A failed allocation gives null, the factory's answer for an engine it cannot make, so the
	// caller has to test the result.
	return new (std::nothrow) CAudioWrapperVSTEngine();
}

CErrorChain* CAudioWrapperVSTEngine::init(CVSTEngineHost& host)
{
	// Stored before the wrapper's init, so that any hook called while the instance is being built
	// already finds the adapter.
	m_host = &host;
	return CAudioWrapper::init();
}

CAudioExtParam* CAudioWrapperVSTEngine::extParam(vst::int32 index) const
{
	// The single lookup behind the parameter methods below. It does not check the index itself,
	// and its callers test the result for null.
	return m_extParams != nullptr ? m_extParams->at(index) : nullptr;
}

vst::int32 CAudioWrapperVSTEngine::hostParamCount() const
{
	return m_extParams != nullptr ? m_extParams->count() : 0;
}

CString CAudioWrapperVSTEngine::hostParamName(vst::int32 index) const
{
	const CAudioExtParam* param = extParam(index);
	return param != nullptr ? param->getExtName() : CString();
}

CString CAudioWrapperVSTEngine::hostParamLabel(vst::int32 index) const
{
	const CAudioExtParam* param = extParam(index);
	return param != nullptr ? param->getLabel() : CString();
}

double CAudioWrapperVSTEngine::hostParamDefault(vst::int32 index) const
{
	const CAudioExtParam* param = extParam(index);
	return param != nullptr ? param->getDefaultNormalizedValue() : 0.0;
}

double CAudioWrapperVSTEngine::hostParamValue(vst::int32 index) const
{
	const CAudioExtParam* param = extParam(index);
	return param != nullptr ? param->getNormalizedValue() : 0.0;
}

CString CAudioWrapperVSTEngine::hostParamText(vst::int32 index, double normalized) const
{
	const CAudioExtParam* param = extParam(index);
	// Formats the value passed in, not the parameter's current one, and leaves the parameter
	// unchanged.
	return param != nullptr ? param->getValueTextOf(normalized) : CString();
}

double CAudioWrapperVSTEngine::hostParamParse(vst::int32 index, const CString& text) const
{
	const CAudioExtParam* param = extParam(index);
	return param != nullptr ? param->parseValueText(text) : 0.0;
}

void CAudioWrapperVSTEngine::setHostParam(vst::int32 index, double normalized)
{
	if (CAudioExtParam* param = extParam(index))
		param->setNormalizedValue(normalized);
}

vst::int32 CAudioWrapperVSTEngine::programCount() const
{
	return m_masterRegistry != nullptr ? m_masterRegistry->getProgramCount() : 0;
}

vst::int32 CAudioWrapperVSTEngine::currentProgram() const
{
	// 0 is also a valid program number; without a registry programCount answers 0 as well, which
	// tells the two cases apart.
	return m_masterRegistry != nullptr ? m_masterRegistry->getCurrentProgram() : 0;
}

void CAudioWrapperVSTEngine::setCurrentProgram(vst::int32 program)
{
	// The engine as sender: the program listener does not report the change back to the host.
	if (m_masterRegistry != nullptr)
		m_masterRegistry->setCurrentProgram(program, static_cast<CAudioWrapper*>(this));
}

CString CAudioWrapperVSTEngine::programName(vst::int32 program) const
{
	if (m_masterRegistry == nullptr)
		return CString();
	CString id;
	CString name;
	// The stored name holds an id beside the name; only the name part goes to the host.
	CAudioParamRegistry::splitPresetName(m_masterRegistry->getProgramName(program), id, name);
	return name;
}

double CAudioWrapperVSTEngine::sampleRate() const
{
	return const_cast<CAudioWrapperVSTEngine*>(this)->getSampleRate();
}

void CAudioWrapperVSTEngine::setSampleFormats(bool inputDouble, bool sidechainDouble, bool outputDouble)
{
	setBusFormat(kMainInputBus, inputDouble, false);
	setBusFormat(kSidechainBus, sidechainDouble, false);
	setBusFormat(kOutputBus, outputDouble, false);
}

void CAudioWrapperVSTEngine::updateChannelCounts(vst::int32 totalInputs, vst::int32 sidechain, vst::int32 outputs)
{
	// The block applies a change before its first slice; the routing follows on the main thread.
	setChannelCounts(totalInputs, sidechain, outputs);
}

void CAudioWrapperVSTEngine::processBlock(
	void** inputs, void** outputs, vst::int32 frames, const CVSTBlockEvent* events, vst::int32 eventCount)
{
	// The loop below copies the kind as a bare number, so both enums must agree: kParamChange is
	// 1, hence kParamEvent must be 1 too. Renumbering one side alone stops the build here.
	static_assert(int(CVSTBlockEvent::kParamChange) == int(CAudioBlockEvent::kParamEvent));
	static_assert(int(CVSTBlockEvent::kProgramChange) == int(CAudioBlockEvent::kProgramEvent));
	static_assert(int(CVSTBlockEvent::kValueToldToController) == int(CAudioBlockEvent::kControllerValueEvent));
	// Events are queued in the order given, without sorting, and before the block runs. A null
	// list counts as empty whatever eventCount says.
	for (vst::int32 i = 0; i < eventCount && events != nullptr; ++i)
		addBlockEvent({events[i].sampleOffset, events[i].kind, events[i].index, events[i].value});
	CAudioWrapper::processBlock(inputs, outputs, frames);
}

vst::uint32 CAudioWrapperVSTEngine::latencySamples()
{
	if (m_env == nullptr)
		return 0;
	// Written by the audio thread's output process.
	const std::int32_t latency = std::atomic_ref(m_env->latency).load(std::memory_order_relaxed);
	// A negative value becomes 0, since the conversion to unsigned would turn -1 into 4294967295
	// samples.
	return latency > 0 ? static_cast<vst::uint32>(latency) : 0;
}

void CAudioWrapperVSTEngine::setHostSpeakerNames(vst::SpeakerArrangement input, vst::SpeakerArrangement sidechain)
{
	// Each set bit of an arrangement stands for one speaker: 0x3 gives the names of bits 0 and 1,
	// in that order, and 0 gives an empty list. The shift binds tighter than the mask, so no inner
	// brackets are needed.
	const auto names = [](vst::SpeakerArrangement arrangement) {
		CStringList list;
		for (int bit = 0; bit < 64; ++bit)
			if ((arrangement >> bit & 1) != 0)
				list.add(vst::speakerShortName(bit));
		return list;
	};
	// The qualified name is needed because this class's own setHostSpeakerNames hides the
	// wrapper's overload for string lists.
	CAudioWrapper::setHostSpeakerNames(names(input), names(sidechain));
}

void CAudioWrapperVSTEngine::editorSize(vst::int32& width, vst::int32& height, double& scale)
{
	// Comes before the getters, so that they and m_uiScale answer with whatever this reading sets.
	readMinWindowSize();
	width = getWindowWidth();
	height = getWindowHeight();
	scale = m_uiScale;
}

void CAudioWrapperVSTEngine::performHostEdit(std::int32_t index, double normalized)
{
	// Needs the connection as well as the adapter: a parameter change made before connectInterface
	// is not reported as a host edit. The gesture hooks below test only the adapter.
	if (m_host != nullptr && isConnected())
		m_host->performHostEdit(index, normalized);
}

void CAudioWrapperVSTEngine::updateHostProgram(const CUpdateInfo* /*info*/)
{
	if (m_host != nullptr)
		m_host->updateHostProgram();
}

void CAudioWrapperVSTEngine::beginHostEdit(std::int32_t index)
{
	if (m_host != nullptr)
		m_host->beginHostEdit(index);
}

void CAudioWrapperVSTEngine::endHostEdit(std::int32_t index)
{
	if (m_host != nullptr)
		m_host->endHostEdit(index);
}

void CAudioWrapperVSTEngine::processParamEvent(const CAudioBlockEvent& event)
{
	// Either the adapter or the wrapper applies the event, never both. The braces rebuild it as a
	// CVSTBlockEvent, the reverse of the copy in processBlock, relying on the same equal kind
	// numbers.
	if (m_host != nullptr)
		m_host->processParamEvent({event.offset, event.kind, event.index, event.value});
	else
		CAudioWrapper::processParamEvent(event);
}

} // namespace zem

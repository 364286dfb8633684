// The edit-controller side of CAudioWrapperVST3: parameters, programs, unit and host edits.
#include "Audio/VST/CAudioWrapperVST3.h"

#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"
#include "Audio/VST/CVSTRunLoopBridge.h"
#include "Audio/VST/VSTStrings.h"
#include "Core/CLogWriter.h"
#include "Core/CString.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zem {

using namespace vst;

tresult CAudioWrapperVST3::setComponentState(IBStream*)
{
	// The component's setState has already put the state into this same object; the host
	// parameters only follow it.
	if (m_engine != nullptr && m_engineInitialised)
		syncParametersFromEngine();
	return kResultOk;
}

tresult CAudioWrapperVST3::controllerSetState(IBStream*)
{
	// The controller keeps no state of its own: everything travels with the component.
	return kNotImplemented;
}

tresult CAudioWrapperVST3::controllerGetState(IBStream*)
{
	return kNotImplemented;
}

int32 CAudioWrapperVST3::getParameterCount()
{
	return m_parameters.count();
}

tresult CAudioWrapperVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
	const CVSTParameter* parameter = m_parameters.at(paramIndex);
	if (parameter == nullptr)
		return kResultFalse;
	info = parameter->info();
	return kResultOk;
}

tresult CAudioWrapperVST3::getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string)
{
	const CVSTParameter* parameter = m_parameters.find(id);
	if (parameter == nullptr || string == nullptr)
		return kResultFalse;
	parameter->toString(valueNormalized, string);
	return kResultOk;
}

tresult CAudioWrapperVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
	const CVSTParameter* parameter = m_parameters.find(id);
	if (parameter == nullptr || string == nullptr)
		return kResultFalse;
	return parameter->fromString(string, valueNormalized) ? kResultOk : kResultFalse;
}

ParamValue CAudioWrapperVST3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
	const CVSTParameter* parameter = m_parameters.find(id);
	return parameter != nullptr ? parameter->toPlain(valueNormalized) : valueNormalized;
}

ParamValue CAudioWrapperVST3::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
	const CVSTParameter* parameter = m_parameters.find(id);
	return parameter != nullptr ? parameter->toNormalized(plainValue) : plainValue;
}

ParamValue CAudioWrapperVST3::getParamNormalized(ParamID id)
{
	const CVSTParameter* parameter = m_parameters.find(id);
	return parameter != nullptr ? parameter->normalized() : 0.0;
}

tresult CAudioWrapperVST3::setParamNormalized(ParamID id, ParamValue value)
{
	CVSTParameter* parameter = m_parameters.find(id);
	if (parameter == nullptr)
		return kResultFalse;
	trace(CVSTCallTrace::kSetParamNormalized, id, static_cast<std::int64_t>(std::llround(value * 1e6)));
	const bool isTraced = CVSTCallTrace::isOn();
	const auto started = isTraced ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
	if (parameter != m_programParameter && static_cast<int32>(id) < m_toldControllerCount)
		m_isToldController[id].store(true, std::memory_order_release);
	{
		CHostCallScope hostCall(*this);
		parameter->setNormalized(value);
	}
	if (isTraced)
		trace(CVSTCallTrace::kSetParamNormalizedDone, id,
			std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
	return kResultOk;
}

tresult CAudioWrapperVST3::setComponentHandler(IComponentHandler* handler)
{
	if (handler == m_componentHandler)
		return kResultOk;
	replaceComponentHandler(handler);
	// Some hosts offer their run loop only on the component handler.
	if (handler != nullptr && !m_runLoopAttached)
		m_runLoopAttached = CVSTRunLoopBridge::attach(this, handler);
	return kResultOk;
}

IPlugView* CAudioWrapperVST3::createView(FIDString name)
{
	// Without an editor definition in the build, hosts show their own generic editor.
	if (name == nullptr || std::strcmp(name, kEditorViewType) != 0 || !CAudioWrapperVST3Editor::hasDefinition())
		return nullptr;
	int32 width = CVSTEngine::kDefaultEditorWidth;
	int32 height = CVSTEngine::kDefaultEditorHeight;
	double scale = 1.0;
	if (m_engine != nullptr && m_engineInitialised)
	{
		m_engine->runMainThreadTasks();
		m_engine->editorSize(width, height, scale);
	}
	const ViewRect rect{0, 0, width, height};
	auto* view = new (std::nothrow) CAudioWrapperVST3Editor(static_cast<IEditController*>(static_cast<CVSTControllerPart*>(this)),
		m_engineInitialised ? m_engine : nullptr, rect);
	if (view != nullptr)
		writeLog("Editor view created: editor");
	return view;
}

tresult CAudioWrapperVST3::setKnobMode(KnobMode mode)
{
	if (mode < 0 || mode > 2)
		return kResultFalse;
	m_knobMode = mode;
	return kResultOk;
}

tresult CAudioWrapperVST3::openHelp(TBool)
{
	return kResultFalse;
}

tresult CAudioWrapperVST3::openAboutBox(TBool)
{
	return kResultFalse;
}

// IUnitInfo

tresult CAudioWrapperVST3::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
	if (unitIndex != 0)
		return kResultFalse;
	info.id = kRootUnitId;
	info.parentUnitId = kNoParentUnitId;
	copyText16(info.name, 128, "Root");
	info.programListId = kProgramListId;
	return kResultOk;
}

tresult CAudioWrapperVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
	if (listIndex != 0)
		return kResultFalse;
	info.id = kProgramListId;
	copyText16(info.name, 128, "Programs");
	info.programCount = m_programParameter != nullptr ? m_programParameter->programCount() : 0;
	return kResultOk;
}

tresult CAudioWrapperVST3::getProgramName(ProgramListID listId, int32 programIndex, char16* name)
{
	if (listId != kProgramListId || m_programParameter == nullptr || name == nullptr)
		return kResultFalse;
	m_programParameter->toString(m_programParameter->toNormalized(programIndex), name);
	return kResultOk;
}

tresult CAudioWrapperVST3::getProgramInfo(ProgramListID, int32, const char8*, char16*)
{
	return kResultFalse;
}

tresult CAudioWrapperVST3::hasProgramPitchNames(ProgramListID, int32)
{
	return kResultFalse;
}

tresult CAudioWrapperVST3::getProgramPitchName(ProgramListID, int32, int16, char16*)
{
	return kResultFalse;
}

tresult CAudioWrapperVST3::selectUnit(UnitID unitId)
{
	if (unitId != kRootUnitId)
		return kResultFalse;
	m_selectedUnit = kRootUnitId;
	return kResultOk;
}

tresult CAudioWrapperVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&)
{
	return kResultFalse;
}

tresult CAudioWrapperVST3::setUnitProgramData(int32, int32, IBStream*)
{
	return kResultFalse;
}

// Engine hooks

void CAudioWrapperVST3::processParamEvent(const CVSTBlockEvent& event)
{
	// The program's values come through the controller; its event only marks its sample.
	if (event.kind != CVSTBlockEvent::kParamChange || event.index == static_cast<int32>(kProgramParamId))
		return;
	if (CVSTParameter* parameter = m_parameters.find(static_cast<ParamID>(event.index)))
		parameter->setNormalized(event.value);
}

void CAudioWrapperVST3::performHostEdit(int32 index, double normalized)
{
	CVSTParameter* parameter = m_parameters.find(static_cast<ParamID>(index));
	if (parameter == nullptr || parameter == m_programParameter)
		return;
	// Stored directly: nothing flows back into the engine.
	parameter->storeNormalized(normalized);
	if (isInHostCall())
	{
		m_hasValuesChangedInHostCall = true;
		return;
	}
	m_hostEdits.perform(index, parameter->normalized());
}

void CAudioWrapperVST3::beginHostEdit(int32 index)
{
	m_hostEdits.begin(index);
}

void CAudioWrapperVST3::endHostEdit(int32 index)
{
	m_hostEdits.end(index);
}

void CAudioWrapperVST3::updateHostProgram()
{
	if (m_programParameter == nullptr || m_engine == nullptr)
		return;
	m_programParameter->storeNormalized(m_programParameter->toNormalized(m_engine->currentProgram()));
	if (isInHostCall())
	{
		m_hasValuesChangedInHostCall = true;
		return;
	}
	m_hostEdits.programChanged();
}

void CAudioWrapperVST3::endHostCall()
{
	if (m_hostCallDepth.fetch_sub(1, std::memory_order_acq_rel) > 1 || !m_hasValuesChangedInHostCall.exchange(false))
		return;
	m_dueRestartFlags.fetch_or(kParamValuesChanged, std::memory_order_acq_rel);
}

bool CAudioWrapperVST3::isMomentToTellHost()
{
	if (!isPlaying() || m_processThread.load(std::memory_order_acquire) == std::this_thread::get_id())
		return true;
	// Never beside a block: the notice waits for a later tick.
	if (m_blocksInProcess.load(std::memory_order_acquire) > 0)
		return false;
	const std::int64_t now = steadyNowNs();
	std::int64_t dueSince = m_restartDueSinceNs.load(std::memory_order_acquire);
	if (dueSince == 0)
	{
		m_restartDueSinceNs.compare_exchange_strong(dueSince, now, std::memory_order_acq_rel);
		dueSince = m_restartDueSinceNs.load(std::memory_order_acquire);
	}
	constexpr std::int64_t kDefaultPeriodNs = 20'000'000;
	const std::int64_t setUpPeriod = m_blockPeriodNs.load(std::memory_order_relaxed);
	const std::int64_t period = setUpPeriod > 0 ? setUpPeriod : kDefaultPeriodNs;
	// Stamped by the blocks that ended while a notice was due.
	const std::int64_t lastEnd = m_lastBlockEndNs.load(std::memory_order_acquire);
	const bool hasBlockEndedSinceDue = lastEnd >= dueSince;
	// In the first half of the gap after a block the next one is at least half a period away.
	if (hasBlockEndedSinceDue && now - lastEnd <= period / 2)
		return true;
	// A host that sends no block within one and a half periods has stopped sending them.
	const std::int64_t quietSince = hasBlockEndedSinceDue ? lastEnd : dueSince;
	return now - quietSince >= period * 3 / 2 + 2'000'000;
}

std::int64_t CAudioWrapperVST3::steadyNowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The host's restartComponent may wait for a lock of the host's (Ardour's processing lock, held
// while it calls the plug-in to pick a program), and a host may hold such a lock while it sets or
// drops the handler: the call runs on a reference of its own, with no lock of ours held, so the
// two waits never meet.
void CAudioWrapperVST3::deliverDueRestarts()
{
	// Nothing to tell (a latency the host asked for meanwhile), or not told from here.
	if (m_dueRestartFlags.load(std::memory_order_acquire) == 0)
	{
		m_restartDueSinceNs.store(0, std::memory_order_release);
		return;
	}
	if (isInHostCall() ||
		(!m_hostEdits.isMainThread() && CVSTRunLoopBridge::isAttached()))
		return;
	if (!isMomentToTellHost())
		return;
	IComponentHandler* handler = nullptr;
	int32 flags = 0;
	{
		std::lock_guard restart(m_restartMutex);
		if (isInHostCall() || m_componentHandler == nullptr)
			return;
		// Asked with a handler set: the main thread is known since initialize.
		if (!m_hostEdits.isMainThread() && CVSTRunLoopBridge::isAttached())
			return;
		flags = m_dueRestartFlags.exchange(0, std::memory_order_acq_rel);
		m_restartDueSinceNs.store(0, std::memory_order_release);
		if (flags == 0)
			return;
		handler = m_componentHandler;
		handler->addRef();
		++m_restartsInFlight;
	}
	trace(CVSTCallTrace::kRestartComponent, flags, 0);
	handler->restartComponent(flags);
	trace(CVSTCallTrace::kRestartComponent, flags, 1);
	handler->release();
	std::lock_guard restart(m_restartMutex);
	--m_restartsInFlight;
	// Under the mutex: a waiting terminate or destructor may go on as soon as it is released.
	m_restartsEnded.notify_all();
}

void CAudioWrapperVST3::replaceComponentHandler(IComponentHandler* handler)
{
	if (handler != nullptr)
		handler->addRef();
	IComponentHandler* previous = nullptr;
	{
		std::lock_guard restart(m_restartMutex);
		previous = m_componentHandler;
		m_componentHandler = handler;
	}
	if (previous != nullptr)
		previous->release();
}

void CAudioWrapperVST3::waitForRestartsInFlight()
{
	std::unique_lock restart(m_restartMutex);
	m_restartsEnded.wait(restart, [this] { return m_restartsInFlight == 0; });
}

void CAudioWrapperVST3::removeParametersUnlessRead()
{
	{
		std::lock_guard restart(m_restartMutex);
		if (m_restartsInFlight > 0)
			return;
	}
	m_parameters.removeAll();
	m_programParameter = nullptr;
}

void CAudioWrapperVST3::deliverPerform(int32 index, double normalized)
{
	if (m_componentHandler != nullptr)
		m_componentHandler->performEdit(static_cast<ParamID>(index), normalized);
}

void CAudioWrapperVST3::deliverBegin(int32 index)
{
	if (m_componentHandler != nullptr)
		m_componentHandler->beginEdit(static_cast<ParamID>(index));
}

void CAudioWrapperVST3::deliverEnd(int32 index)
{
	if (m_componentHandler != nullptr)
		m_componentHandler->endEdit(static_cast<ParamID>(index));
}

void CAudioWrapperVST3::deliverProgramChange()
{
	if (m_programParameter == nullptr || m_componentHandler == nullptr)
		return;
	const double value = m_programParameter->normalized();
	m_componentHandler->beginEdit(kProgramParamId);
	m_componentHandler->performEdit(kProgramParamId, value);
	m_componentHandler->endEdit(kProgramParamId);
	void* unitHandler = nullptr;
	if (m_componentHandler->queryInterface(IUnitHandler::iid.data(), &unitHandler) == kResultOk && unitHandler != nullptr)
	{
		static_cast<IUnitHandler*>(unitHandler)->notifyProgramListChange(kProgramListId, -1);
		static_cast<IUnitHandler*>(unitHandler)->release();
	}
}

} // namespace zem

#include "Audio/CAudioWrapper.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioWrapperTaskThread.h"
#include "Audio/CBucketTable.h"
#include "Audio/Processes/CModStagePreparer.h"
#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CObject.h"
#include "Core/CUnfairLockGuard.h"
#include "Platform/CMainLoop.h"

namespace zem {

CAudioWrapper::CAudioWrapper()
{
	m_programListener.owner = this;
	m_noise.seed();
	// The audio thread never grows the event array for blocks of usual automation density.
	m_events.ensureCapacity(kReservedEvents);
	CErrorChain::logAndRelease(onInstanceCreated());
}

// The worker pool's parked threads are left alone: other instances may use them, and the
// module's unload shuts the pool down.
CAudioWrapper::~CAudioWrapper()
{
	// Nothing may run the tasks while the instance goes.
	zemDelete(m_taskThread);
	if (m_timerLoop != nullptr && m_timerLoop == CMainLoop::main())
		m_timerLoop->removeTimer(m_mainThreadTimer);
	m_programListener.setNotifier(nullptr);
	zemDelete(m_winSizeListener);
	if (m_mainProcess != nullptr)
		m_mainProcess->detach();
	if (m_outputSlot != nullptr)
		m_outputSlot->detach();
	zemDelete(m_mainProcess);
	zemDelete(m_outputSlot);
	zemDelete(m_stagePreparer);
	if (m_root != nullptr)
		m_root->release();
	onInstanceDestroyed();
	zemDelete(m_bucketTable);
}

std::int32_t CAudioWrapper::getInputChannelCount()
{
	if (m_env == nullptr)
		return m_inputChannelCount;
	CUnfairLockGuard guard(m_env->stateLock);
	return m_inputChannelCount;
}

std::int32_t CAudioWrapper::getOutputChannelCount()
{
	if (m_env == nullptr)
		return m_outputChannelCount;
	CUnfairLockGuard guard(m_env->stateLock);
	return m_outputChannelCount;
}

std::int32_t CAudioWrapper::getSidechainChannelCount()
{
	if (m_env == nullptr)
		return m_sidechainChannelCount;
	CUnfairLockGuard guard(m_env->stateLock);
	return m_sidechainChannelCount;
}

double CAudioWrapper::getSampleRate()
{
	if (m_env == nullptr)
		return 44100.0;
	CUnfairLockGuard guard(m_env->stateLock);
	return m_env->sampleRate;
}

std::int32_t CAudioWrapper::findHostIndex(const CAudioParam* param, std::int32_t group, std::int32_t element) const
{
	const auto* elements = m_hostIndexMap.findValue(param);
	if (elements == nullptr)
		return -1;
	const std::int32_t* index = elements->findValue(element * 256 + group);
	return index != nullptr ? *index : -1;
}

void CAudioWrapper::beginParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element)
{
	const std::int32_t index = findHostIndex(param, group, element);
	if (index >= 0 && isConnected())
		beginHostEdit(index);
}

void CAudioWrapper::endParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element)
{
	const std::int32_t index = findHostIndex(param, group, element);
	if (index >= 0 && isConnected())
		endHostEdit(index);
}

void CAudioWrapper::connectInterface()
{
	if (m_interfaceBase != nullptr)
		m_interfaceBase->setDataProvider(this);
	if (m_masterRegistry != nullptr)
		m_programListener.setNotifier(m_masterRegistry);
	if (m_collector != nullptr)
		m_collector->enableClaiming();
	// The parameters take their definitions (and defaults) only now: what init chose is
	// written again.
	publishHostConditions();
	applyDefaultValveStage();
	activate();
	warmUp();
	deactivate();
	// The host asks for the latency when it sets processing up; set-up changes need no notice.
	m_isLatencyNoticeDue.store(false, std::memory_order_release);
	if (CMainLoop* loop = CMainLoop::main(); loop != nullptr && m_timerLoop == nullptr)
	{
		std::uint64_t timer = 0;
		if (CErrorChain* error = loop->addTimer(&CAudioWrapper::onMainThreadTimer, this, kMainThreadTaskPeriodNs, timer))
			CErrorChain::logAndRelease(error);
		else
		{
			m_timerLoop = loop;
			m_mainThreadTimer = timer;
		}
	}
	m_isConnected.store(true, std::memory_order_release);
}

void CAudioWrapper::startTaskThread()
{
	if (m_taskThread == nullptr)
		m_taskThread = zemNew<CAudioWrapperTaskThread>(*this);
	m_taskThread->start();
}

void CAudioWrapper::stopTaskThread()
{
	if (m_taskThread != nullptr)
		m_taskThread->stop();
}

bool CAudioWrapper::isTaskThreadRunning() const
{
	return m_taskThread != nullptr && m_taskThread->isRunning();
}

void CAudioWrapper::applyDefaultValveStage()
{
	if (m_collector == nullptr || m_masterRegistry == nullptr)
		return;
	// The graph defines its parameters when it first processes; these two take their
	// definitions now, through the registries that own them.
	const CAudioParamApplyContext context{nullptr, nullptr, true};
	CAudioParam* selector = m_collector->getParam(CString("plugin.modMain.modKespCompressor.korrenta"));
	if (!selector->ensureInfo(m_masterRegistry->getRemaps(), nullptr, context) || selector->registry == nullptr)
		return;
	CAudioParam* count = m_collector->getParam(CString("plugin.modMain.modKespCompressor.korrenta-params.count"));
	if (!count->ensureInfo(selector->registry->getRemaps(), nullptr, context))
		return;
	{
		CAudioParamLock lock(count, nullptr);
		const double* stages = count->currentValues.getElement(0, 0);
		if (stages != nullptr && roundToInt32(*stages) != 0)
			return;
	}
	// Writing the selector, even with the value it holds, applies its registry's entry.
	selector->setValue(0, this, nullptr, 0.0);
}

void CAudioWrapper::CProgramChangeListener::onUpdate(const CUpdateInfo* info)
{
	if (info != nullptr && info->sender == owner)
		return;
	if (owner->isConnected())
		owner->updateHostProgram(info);
}

void CAudioWrapper::getVersion(std::int32_t& major, std::int32_t& minor, std::int32_t& patch) const
{
	major = m_version[0];
	minor = m_version[1];
	patch = m_version[2];
}

} // namespace zem

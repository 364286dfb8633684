/*
 * Engine side of the exchange with the editors. Command handlers read their arguments from the
 * current message and answer the client whose id it carries, mostly through the same update
 * methods that broadcast with id -1. Visualisation listeners are kept in a map by listener id, and
 * each entry remembers what it registered with the collector so that exactly this can be released.
 * Channel count changes seen on the audio thread only raise a flag, which runPendingUpdates turns
 * into a message. Without a data provider, fixed fallback values are sent.
 */
#include "Audio/CAudioInterfaceBase.h"

#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioThread.h"
#include "Audio/CAudioVizCollector.h"
#include "Core/CErrorChain.h"
#include "Core/CUpdateListener.h"
#include "Other/CParamInterfaceMessage.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioInterfaceBase");

// Sends the export slot names to every client when they change (on the thread that notifies
// the collector).
class CAudioInterfaceBase::CExportSlotNameListener : public CUpdateListener
{
public:
	explicit CExportSlotNameListener(CAudioInterfaceBase* base) : owner(base) {}
	// Detaches first, so the notifier keeps no pointer to a deleted listener.
	~CExportSlotNameListener() override { setNotifier(nullptr); }
	void onUpdate(const CUpdateInfo* /*info*/) override { owner->exportSlotNames(-1); }

	CAudioInterfaceBase* owner;
};

CAudioInterfaceBase::CAudioInterfaceBase() = default;

CAudioInterfaceBase::~CAudioInterfaceBase()
{
	zemDelete(m_slotNameListener);
}

CErrorChain* CAudioInterfaceBase::init()
{
	if (CErrorChain* error = CParamInterfaceBase::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectByAttr(CString("viz-collector"), m_vizCollector, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A repeated init replaces the earlier listener, so slot names are not broadcast twice for one
	// change.
	zemDelete(m_slotNameListener);
	m_slotNameListener = zemNew<CExportSlotNameListener>(this);
	m_slotNameListener->setNotifier(m_vizCollector);
	return nullptr;
}

CErrorChain* CAudioInterfaceBase::deinit()
{
	// The listener is null when init failed before creating it.
	if (m_slotNameListener != nullptr)
		m_slotNameListener->setNotifier(nullptr);
	// Runs before the base class's deinit. The entries are released at the collector but stay in
	// the map.
	for (auto& entry : m_vizRegistrations)
		releaseViz(entry.value);
	return ZEM_PASS_UP_OBJ(CParamInterfaceBase::deinit(), getFullName());
}

std::int32_t CAudioInterfaceBase::getGroupCountInUse()
{
	return m_provider != nullptr ? m_provider->getGroupCount() : 1;
}

void CAudioInterfaceBase::onBeginParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element)
{
	if (m_provider != nullptr)
		m_provider->beginParamEdit(param, group, element);
}

void CAudioInterfaceBase::onEndParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element)
{
	if (m_provider != nullptr)
		m_provider->endParamEdit(param, group, element);
}

// Visualisation

CErrorChain* CAudioInterfaceBase::onListenViz()
{
	std::int32_t slot = 0;
	CString name;
	std::uint32_t listenerId = 0;
	// The order slot, name, id has to match what the client's listenViz writes.
	if (CErrorChain* error = readArgs(slot, name, listenerId))
		return ZEM_PASS_UP(error);
	std::lock_guard guard(m_mutex);
	const auto key = static_cast<std::int32_t>(listenerId);
	// A repeated id succeeds without registering again; otherwise the collector would get two
	// listeners for one later release.
	if (m_vizRegistrations.contains(key))
		return nullptr;
	CVizRegistration& registration = m_vizRegistrations[key];
	registration.slot = slot;
	registration.name = name;
	// Works on the map's own element, so the entry pointer that registerViz stores is there for
	// releaseViz.
	registerViz(registration);
	return nullptr;
}

CErrorChain* CAudioInterfaceBase::onUnlistenViz()
{
	std::uint32_t listenerId = 0;
	if (CErrorChain* error = readArgs(listenerId))
		return ZEM_PASS_UP(error);
	std::lock_guard guard(m_mutex);
	auto* node = m_vizRegistrations.find(static_cast<std::int32_t>(listenerId));
	// An unknown id is not an error, so a repeated "unlisten-viz" does nothing.
	if (node == nullptr)
		return nullptr;
	// Has to come before the erase, because releaseViz reads the slot, entry and name from the
	// node.
	releaseViz(node->value);
	m_vizRegistrations.erase(node);
	return nullptr;
}

// Slot -1 means a stream found by name; its entry is kept for the release. Any other slot is
// registered by slot and name. releaseViz has to take the same branch, so the slot must not change
// while the registration exists.
void CAudioInterfaceBase::registerViz(CVizRegistration& registration)
{
	if (registration.slot == -1)
	{
		registration.entry = m_vizCollector->acquireVizEntry(registration.name);
		m_vizCollector->addVizListener(registration.entry);
	}
	else
	{
		m_vizCollector->addExportSlotListener(registration.slot, registration.name);
	}
}

void CAudioInterfaceBase::releaseViz(CVizRegistration& registration)
{
	if (registration.slot == -1)
		m_vizCollector->removeVizListener(registration.entry);
	else
		m_vizCollector->removeExportSlotListener(registration.slot, registration.name);
}

CErrorChain* CAudioInterfaceBase::onRequestVizData()
{
	std::uint32_t clientId = 0;
	double rate = 0.0;
	// Client id first, then rate, as requestVizData writes them.
	if (CErrorChain* error = readArgs(clientId, rate))
		return ZEM_PASS_UP(error);
	CParamInterfaceMessage message("viz-data");
	// What was written before a failure still goes out; the client's read ends there.
	CParamInterfaceMessage::check(ZEM_PASS_UP(m_vizCollector->writeVizData(message.stream(), rate)));
	sendMessage(static_cast<std::int32_t>(clientId), message);
	return nullptr;
}

CErrorChain* CAudioInterfaceBase::onRequestExportSlotNames()
{
	std::uint32_t clientId = 0;
	if (CErrorChain* error = readArgs(clientId))
		return ZEM_PASS_UP(error);
	exportSlotNames(static_cast<std::int32_t>(clientId));
	return nullptr;
}

// Serves both the listener's broadcast (-1) and the answer to a single client. Before init has
// found a collector, the body is a single 0.
void CAudioInterfaceBase::exportSlotNames(std::int32_t clientId)
{
	CParamInterfaceMessage message("export-slot-names");
	if (m_vizCollector != nullptr)
		CParamInterfaceMessage::check(ZEM_PASS_UP(m_vizCollector->writeExportSlotNames(message.stream())));
	else
		message.writeInt(0);
	sendMessage(clientId, message);
}

// Counts and rate

CErrorChain* CAudioInterfaceBase::onRequestInternalChannelCount()
{
	std::uint32_t clientId = 0;
	if (CErrorChain* error = readArgs(clientId))
		return ZEM_PASS_UP(error);
	// The answer takes the same path as a notification, so the client needs only one handler for
	// both.
	updateInternalChannelCount(static_cast<std::int32_t>(clientId));
	return nullptr;
}

CErrorChain* CAudioInterfaceBase::onRequestGroupCount()
{
	std::uint32_t clientId = 0;
	if (CErrorChain* error = readArgs(clientId))
		return ZEM_PASS_UP(error);
	updateGroupCount(static_cast<std::int32_t>(clientId));
	return nullptr;
}

CErrorChain* CAudioInterfaceBase::onRequestIoChannelCounts()
{
	std::uint32_t clientId = 0;
	if (CErrorChain* error = readArgs(clientId))
		return ZEM_PASS_UP(error);
	updateIoChannelCounts(static_cast<std::int32_t>(clientId));
	return nullptr;
}

CErrorChain* CAudioInterfaceBase::onRequestSampleRate()
{
	std::uint32_t clientId = 0;
	if (CErrorChain* error = readArgs(clientId))
		return ZEM_PASS_UP(error);
	updateSampleRate(static_cast<std::int32_t>(clientId));
	return nullptr;
}

// Without a provider the command succeeds and does nothing.
CErrorChain* CAudioInterfaceBase::onImportChannelLabels()
{
	if (m_provider != nullptr)
		m_provider->importChannelLabels();
	return nullptr;
}

void CAudioInterfaceBase::runPendingUpdates()
{
	CParamInterfaceBase::runPendingUpdates();
	// Reading and clearing are one atomic step, so a change marked just afterwards raises the flag
	// again for the next poll. Several marks between two polls become one message.
	if (m_ioCountsChanged.exchange(false, std::memory_order_acq_rel))
		sendIoChannelCounts(-1);
}

void CAudioInterfaceBase::sendEmpty(std::int32_t clientId, const char* command)
{
	CParamInterfaceMessage message(command);
	sendMessage(clientId, message);
}

// One integer after the command name is the form the client's readCount expects.
void CAudioInterfaceBase::sendCount(std::int32_t clientId, const char* command, std::int32_t count)
{
	CParamInterfaceMessage message(command);
	message.writeInt(count);
	sendMessage(clientId, message);
}

void CAudioInterfaceBase::clearClient()
{
	sendEmpty(-1, "clear-client");
}

void CAudioInterfaceBase::startViz(std::int32_t clientId)
{
	sendEmpty(clientId, "start-viz");
}

void CAudioInterfaceBase::stopViz(std::int32_t clientId)
{
	sendEmpty(clientId, "stop-viz");
}

void CAudioInterfaceBase::updateInternalChannelCount(std::int32_t clientId)
{
	sendCount(clientId, "update-internal-channel-count", m_provider != nullptr ? m_provider->getInternalChannelCount() : 1);
}

void CAudioInterfaceBase::updateGroupCount(std::int32_t clientId)
{
	sendCount(clientId, "update-group-count", m_provider != nullptr ? m_provider->getGroupCount() : 1);
}

void CAudioInterfaceBase::updateIoChannelCounts(std::int32_t clientId)
{
	// The audio thread neither allocates nor locks: the message waits for the main thread.
	if (CAudioThread::isCurrent())
	{
		// The client id is dropped here, as the later message goes to every client. The counts are
		// read when that message is built, so it carries the values of that moment.
		m_ioCountsChanged.store(true, std::memory_order_release);
		return;
	}
	sendIoChannelCounts(clientId);
}

// The client reads the three integers as one block, so their order (input, output, side-chain) and
// their number are fixed. Without a provider they are 1, 1 and 0.
void CAudioInterfaceBase::sendIoChannelCounts(std::int32_t clientId)
{
	CParamInterfaceMessage message("update-io-channel-counts");
	message.writeInt(m_provider != nullptr ? m_provider->getInputChannelCount() : 1);
	message.writeInt(m_provider != nullptr ? m_provider->getOutputChannelCount() : 1);
	message.writeInt(m_provider != nullptr ? m_provider->getSidechainChannelCount() : 0);
	sendMessage(clientId, message);
}

void CAudioInterfaceBase::updateSampleRate(std::int32_t clientId)
{
	// The fallback equals the rate the client assumes before its first answer.
	const double rate = m_provider != nullptr ? m_provider->getSampleRate() : 44100.0;
	std::lock_guard guard(getInterfaceMutex());
	CParamInterfaceMessage message("update-sample-rate");
	// Incremented before writing, so the first message carries 1. The client drops a message whose
	// number is below the last one it accepted.
	message.writeUInt(static_cast<std::uint32_t>(++m_sampleRateNumber));
	message.writeDouble(rate);
	sendMessage(clientId, message);
}

} // namespace zem

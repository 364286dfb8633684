/*
 * Editor side of the exchange with the engine. Requests go out with this client's id, and the
 * answers come back later as messages whose handlers read m_reader, store the values and raise an
 * event, so getters return defaults until then. Visualisation messages are passed to the attached
 * processor and dropped when there is none. Group names arrive in two stages: a parameter
 * description that fixes the storage format, then value blocks that are accepted only in that
 * format.
 */
#include "Audio/CAudioInterfaceClient.h"

#include "Audio/CAudioInterfaceVizProcessor.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Other/CParamInterfaceMessage.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioInterfaceClient");

CAudioInterfaceClient::CAudioInterfaceClient() = default;

CAudioInterfaceClient::~CAudioInterfaceClient()
{
	// The description is a raw pointer owned by this object, so it has to be freed here.
	clearGroupNames();
}

CErrorChain* CAudioInterfaceClient::init()
{
	if (CErrorChain* error = CParamInterfaceClient::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Set before the requests go out, so an answer overwrites a default and not the reverse. A
	// second init also drops the values of the first.
	m_internalChannelCount = 2;
	m_groupCount = 2;
	m_inputChannelCount = 2;
	m_outputChannelCount = 2;
	m_sidechainChannelCount = 0;
	m_sampleRate = 44100.0;
	requestInternalChannelCount();
	requestGroupCount();
	requestIoChannelCounts();
	requestSampleRate();
	const CString& groupNamesParam = getAttrString("group-names-param");
	if (!groupNamesParam.isEmpty())
	{
		// Has to be set before listening starts, because the listener's callbacks use owner
		// without a null check.
		m_groupNamesListener.owner = this;
		listenParam(groupNamesParam, &m_groupNamesListener);
	}
	return nullptr;
}

CErrorChain* CAudioInterfaceClient::deinit()
{
	// Tells the engine to drop each registration before the parameter interface shuts down.
	for (auto& entry : m_vizListeners)
		sendWithId("unlisten-viz", entry.key);
	return ZEM_PASS_UP_OBJ(CParamInterfaceClient::deinit(), getFullName());
}

// Requests

void CAudioInterfaceClient::sendClientRequest(const char* command)
{
	// The id tells the engine which client to answer.
	sendWithId(command, m_clientId);
}

void CAudioInterfaceClient::requestInternalChannelCount()
{
	sendClientRequest("request-internal-channel-count");
}

void CAudioInterfaceClient::requestGroupCount()
{
	sendClientRequest("request-group-count");
}

void CAudioInterfaceClient::requestIoChannelCounts()
{
	sendClientRequest("request-io-channel-counts");
}

void CAudioInterfaceClient::requestSampleRate()
{
	sendClientRequest("request-sample-rate");
}

void CAudioInterfaceClient::requestExportSlotNames()
{
	sendClientRequest("request-export-slot-names");
}

void CAudioInterfaceClient::requestVizData(double frameRate)
{
	CParamInterfaceMessage message("request-viz-data");
	message.writeInt(m_clientId);
	message.writeDouble(frameRate);
	sendToBase(message);
}

std::int32_t CAudioInterfaceClient::listenViz(std::int32_t slot, const CString& streamName)
{
	// The engine ignores a "listen-viz" whose id it already holds, so the id has to be a new one.
	const std::int32_t id = makeId(m_vizListenerCounter, m_vizListeners);
	CVizListener& listener = m_vizListeners[id];
	listener.slot = slot;
	listener.streamName = streamName;
	// Slot, name and id are read in this order by the engine's onListenViz.
	CParamInterfaceMessage message("listen-viz");
	message.writeInt(slot);
	message.writeString(streamName);
	message.writeInt(id);
	sendToBase(message);
	return id;
}

void CAudioInterfaceClient::unlistenViz(std::int32_t listenerId)
{
	// A second call with the same id ends here, since the first one erased it.
	if (!m_vizListeners.contains(listenerId))
		return;
	sendWithId("unlisten-viz", listenerId);
	m_vizListeners.erase(listenerId);
}

// Handlers

CErrorChain* CAudioInterfaceClient::onClearClient()
{
	if (m_vizProcessor != nullptr)
		m_vizProcessor->onClearClient();
	return nullptr;
}

CErrorChain* CAudioInterfaceClient::onStartViz()
{
	if (m_vizProcessor != nullptr)
		m_vizProcessor->onStartViz();
	return nullptr;
}

CErrorChain* CAudioInterfaceClient::onStopViz()
{
	if (m_vizProcessor != nullptr)
		m_vizProcessor->onStopViz();
	return nullptr;
}

// Reads into a local, so a failed read leaves the target as it was. The event comes after the
// store, so its receivers see the new value; it is raised even when the count is the same as
// before.
CErrorChain* CAudioInterfaceClient::readCount(std::int32_t& target, const char* event)
{
	std::int32_t value = 0;
	if (CErrorChain* error = readArgs(value))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	target = value;
	return ZEM_PASS_UP_OBJ(raiseEvent(CString(event), false), getFullName());
}

CErrorChain* CAudioInterfaceClient::onUpdateInternalChannelCount()
{
	return readCount(m_internalChannelCount, "update-internal-channel-count");
}

CErrorChain* CAudioInterfaceClient::onUpdateGroupCount()
{
	return readCount(m_groupCount, "update-group-count");
}

CErrorChain* CAudioInterfaceClient::onUpdateIoChannelCounts()
{
	std::int32_t counts[3] = {};
	// Reads all three integers at once, in the order sendIoChannelCounts writes them. A failure
	// leaves all three members unchanged.
	if (CErrorChain* error = m_reader.read(counts, sizeof(counts)))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_inputChannelCount = counts[0];
	m_outputChannelCount = counts[1];
	m_sidechainChannelCount = counts[2];
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("update-io-channel-counts"), false), getFullName());
}

CErrorChain* CAudioInterfaceClient::onUpdateSampleRate()
{
	std::int32_t number = 0;
	double rate = 0.0;
	if (CErrorChain* error = readArgs(number, rate))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// With 3 as the last accepted number, a message numbered 2 is dropped without an event, while
	// 3 or 4 is taken.
	if (number < m_sampleRateNumber)
		return nullptr;
	m_sampleRateNumber = number;
	m_sampleRate = rate;
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("update-sample-rate"), false), getFullName());
}

CErrorChain* CAudioInterfaceClient::onVizData()
{
	// Without a processor the body stays unread and the message still counts as handled.
	if (m_vizProcessor == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(m_vizProcessor->onVizData(m_reader), getFullName());
}

CErrorChain* CAudioInterfaceClient::onExportSlotNames()
{
	if (m_vizProcessor == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(m_vizProcessor->onExportSlotNames(m_reader), getFullName());
}

// Unlike the handlers above, this one sends a message. It carries no client id, because the engine
// reads no arguments for it and sends no answer.
CErrorChain* CAudioInterfaceClient::onImportChannelLabels()
{
	CParamInterfaceMessage message("import-channel-labels");
	sendToBase(message);
	return nullptr;
}

// Group names

CString CAudioInterfaceClient::getGroupName(std::int32_t group) const
{
	// A missing description, an empty converter list or a null first converter all lead to the
	// number below.
	if (m_groupNamesInfo != nullptr && m_groupNamesInfo->converters.count() > 0 && m_groupNamesInfo->converters[0] != nullptr)
	{
		// The names are one parameter of a single group, one element per channel group.
		const double* value = m_groupNamesInfo->isSingleGroup ? m_groupNames.getElement(0, group) : m_groupNames.getElement(group, 0);
		if (value != nullptr)
			return m_groupNamesInfo->converters[0]->valueToText(
				*m_groupNamesInfo, 0, &m_groupNames.dataSet, CAudioParamConverter::kStyleNormal, *value);
	}
	// Groups count from 0 but are shown from 1, so group 3 is named "4".
	return CString::fromInt(group + 1);
}

void CAudioInterfaceClient::clearGroupNames()
{
	m_groupNames.clear();
	zemDelete(m_groupNamesInfo);
	// getGroupName and onParamUpdate test this pointer to see whether a description exists.
	m_groupNamesInfo = nullptr;
}

CErrorChain* CAudioInterfaceClient::CGroupNamesParamListener::onParamInfo(CInputStream& stream)
{
	std::int32_t hasDescription = 0;
	if (CErrorChain* error = stream.read(&hasDescription, sizeof(hasDescription)))
		return ZEM_PASS_UP(error);
	// A zero flag means no description follows, so the old names are dropped and numbers are shown
	// again.
	if (hasDescription == 0)
	{
		owner->clearGroupNames();
		return nullptr;
	}
	CErrorChain* error = loadAudioParamInfo(owner->m_groupNamesInfo, stream);
	if (error != nullptr)
	{
		// Drops whatever the failed load left, so names are not built from an incomplete
		// description.
		owner->clearGroupNames();
		return ZEM_PASS_UP(error);
	}
	// Names without their converters fall back to numbers.
	CErrorChain::logAndRelease(ZEM_PASS_UP(owner->m_groupNamesInfo->parseConverterNames()));
	// The values follow the description's format.
	const CAudioParamInfo& info = *owner->m_groupNamesInfo;
	// Fixes the format that onParamUpdate compares each block with.
	owner->m_groupNames.reset(info.elementSize, info.dataType, info.isSingleGroup, info.isSingleElement);
	return nullptr;
}

CErrorChain* CAudioInterfaceClient::CGroupNamesParamListener::onParamUpdate(const CAudioParamValueBlock& block)
{
	// Blocks that come before a description, or in a format other than the described one, are
	// ignored without an error.
	if (owner->m_groupNamesInfo != nullptr && owner->m_groupNames.hasFormatOf(block))
		owner->m_groupNames.setValues(block);
	return nullptr;
}

} // namespace zem

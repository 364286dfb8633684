#pragma once

// The editor's visualisation hub in an editor-like tree, for its tests and benchmark: a root with
// an event registry (also the bridge of the main loop), an interface client whose connector
// records the commands it is asked to send, and the hub "viz-exchange". The main loop runs on a
// clock the test moves by hand.
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Core/CAttrMap.h"
#include "Core/CClassRegistry.h"
#include "Core/CCreatorEntry.h"
#include "Core/CErrorChain.h"
#include "Core/CEventRegistry.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "KespCompressor/CCreatorTables.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CLoopClock.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"
#include "UI/CStdEventBridge.h"
#include "UI/CVizExchange.h"
#include "UI/CVizListener.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zem_test {

// Keeps what the client sends instead of running it on an interface base.
class CRecordingClientConnector : public zem::CParamInterfaceClientConnector
{
public:
	struct CSent
	{
		std::string command;
		std::vector<std::uint8_t> bytes;
		// Offset of the arguments.
		std::size_t arguments = 0;
	};

	bool sendBaseData(const CMessage& message) override
	{
		CSent sent;
		sent.bytes.assign(message.data(), message.data() + message.size());
		std::uint32_t length = 0;
		if (message.size() >= 4)
			std::memcpy(&length, message.data(), 4);
		if (message.size() >= 4 && length <= static_cast<std::uint32_t>(message.size()) - 4)
		{
			sent.command.assign(reinterpret_cast<const char*>(message.data()) + 4, length);
			sent.arguments = 4 + length;
		}
		messages.push_back(std::move(sent));
		return true;
	}
	std::vector<const CSent*> of(const char* command) const
	{
		std::vector<const CSent*> found;
		for (const CSent& sent : messages)
			if (sent.command == command)
				found.push_back(&sent);
		return found;
	}
	template <typename T>
	static T argument(const CSent& sent, std::size_t offset)
	{
		T value{};
		std::memcpy(&value, sent.bytes.data() + sent.arguments + offset, sizeof(T));
		return value;
	}

	std::vector<CSent> messages;
};

// What a view hears from the hub.
class CRecordingVizListener : public zem::CVizListener
{
public:
	void onVizTimeout() override { ++timeouts; }
	void onVizData(const zem::CString& streamName, zem::CAudioVizData* packet) override
	{
		received.emplace_back(std::string(streamName.toNarrow().c_str()), packet->time);
	}
	int timeouts = 0;
	std::vector<std::pair<std::string, double>> received;
};

class CFakeLoopClock : public zem::CLoopClock
{
public:
	std::int64_t nowNs() const override { return now; }
	std::int64_t now = 1'000'000'000;
};

// One "viz-data" body being built: time, records, the end.
class CVizBodyWriter
{
public:
	explicit CVizBodyWriter(double time) { write(&time, 8); }
	// One stream record of meter packets stamped with these times (slot -1 unless given).
	CVizBodyWriter& record(const char* name, std::vector<double> times, std::int32_t slot = -1, std::int32_t group = 0,
		std::int32_t channel = 0)
	{
		const auto count = static_cast<std::int32_t>(times.size());
		write(&count, 4);
		zem::CErrorChain::release(m_out.writeString(zem::CString(name)));
		for (double time : times)
		{
			zem::CAudioVizDataMeter packet;
			packet.time = time;
			packet.slot = slot;
			packet.group = group;
			packet.channel = channel;
			zem::CErrorChain::release(zem::writeVizDataPacket(m_out, packet, m_scratch));
		}
		return *this;
	}
	// One stream record of meter packets with their readings.
	struct CMeterPacket
	{
		std::int32_t channel = 0;
		std::int32_t band = 0;
		double level = 0.0;
		double peak = 0.0;
		std::int32_t group = 0;
		double time = 0.0;
	};
	CVizBodyWriter& meters(const char* name, const std::vector<CMeterPacket>& packets)
	{
		const auto count = static_cast<std::int32_t>(packets.size());
		write(&count, 4);
		zem::CErrorChain::release(m_out.writeString(zem::CString(name)));
		for (const CMeterPacket& spec : packets)
		{
			zem::CAudioVizDataMeter packet;
			packet.time = spec.time;
			packet.group = spec.group;
			packet.channel = spec.channel;
			packet.element = spec.band;
			packet.level = spec.level;
			packet.peak = spec.peak;
			zem::CErrorChain::release(zem::writeVizDataPacket(m_out, packet, m_scratch));
		}
		return *this;
	}
	// A record whose one packet is of a kind the reader skips.
	CVizBodyWriter& unknownRecord(const char* name)
	{
		const std::int32_t header[3] = {1, 0, 0};
		write(&header[0], 4);
		zem::CErrorChain::release(m_out.writeString(zem::CString(name)));
		const std::int32_t record[2] = {7, 24};
		write(record, 8);
		const std::uint8_t payload[24] = {};
		write(payload, 24);
		return *this;
	}
	std::vector<std::uint8_t> end()
	{
		const std::int32_t zero = 0;
		write(&zero, 4);
		zem::CBuffer<std::uint8_t> bytes;
		m_out.takeData(bytes);
		return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
	}

private:
	void write(const void* data, std::int32_t count) { zem::CErrorChain::release(m_out.write(data, count)); }
	zem::CWriteSeqBuffer m_out;
	zem::CWriteSeqBuffer m_scratch;
};

inline const zem::CCreatorEntry* creatorEntry(const char* tag)
{
	for (int k = 0; k < zem::CCreatorTables::kTableCount; ++k)
		for (const zem::CCreatorEntry* entry = zem::CCreatorTables::table(k); entry->create != nullptr; ++entry)
			if (std::strcmp(entry->tag, tag) == 0)
				return entry;
	return nullptr;
}

inline zem::CObject* createRecordingConnector()
{
	return zem::zemNew<CRecordingClientConnector>();
}

using CHubAttrs = std::vector<std::pair<const char*, const char*>>;

// The tree, built in code; attrs of the hub as given (timer-tag and interface-client added).
class CVizExchangeTree
{
public:
	explicit CVizExchangeTree(CHubAttrs hubAttrs, bool withClient = true)
	{
		if (zem::CClassRegistry::findCreator(zem::CString("ui:viz-exchange")) == nullptr)
			zem::CCreatorTables::registerAll();
		if (zem::CClassRegistry::findCreator(zem::CString("viz-test:client-connector")) == nullptr)
		{
			const zem::CCreatorEntry* uni = creatorEntry("other:param-interface-client-connector-uni");
			zem::CClassDescriptor* descriptor = zem::CClassRegistry::addDescriptor();
			uni->registerHandlers(*descriptor);
			zem::CErrorChain::logAndRelease(zem::CObject::registerCreator(
				zem::CString("viz-test:client-connector"), &createRecordingConnector, descriptor));
		}
		// Trees stay writable after their set-up only while a shared tree exists.
		if (zem::CObject::sharedObject() == nullptr)
		{
			m_shared = zem::zemNew<zem::CObject>();
			m_shared->initRoot();
			zem::CObject::setSharedObject(m_shared);
		}
		zem::CErrorChain::release(loop.init());
		zem::CMainLoop::setMain(&loop);
		zem::CErrorChain::release(zem::CMainTimers::attach(&loop));
		root = zem::zemNew<zem::CStdEventBridge>();
		root->initRoot(zem::zemNew<zem::CEventRegistry>());
		if (withClient)
		{
			connector = static_cast<CRecordingClientConnector*>(add(root, "viz-test:client-connector", "interface-client-connector", {}));
			client = dynamic_cast<zem::CAudioInterfaceClient*>(
				add(root, "audio:interface-client", "interface-client", {{"client-connector", "^interface-client-connector"}}));
		}
		hubAttrs.emplace_back("timer-tag", "core:timer");
		hubAttrs.emplace_back("interface-client", "^interface-client");
		hub = dynamic_cast<zem::CVizExchange*>(add(root, "ui:viz-exchange", "viz-exchange", hubAttrs));
	}
	~CVizExchangeTree()
	{
		root->release();
		zem::CErrorChain::release(zem::CMainTimers::attach(nullptr));
		zem::CMainLoop::setMain(nullptr);
		if (m_shared != nullptr)
		{
			zem::CObject::setSharedObject(nullptr);
			m_shared->release();
		}
	}
	CVizExchangeTree(const CVizExchangeTree&) = delete;
	CVizExchangeTree& operator=(const CVizExchangeTree&) = delete;

	zem::CObject* add(zem::CObject* parent, const char* tag, const char* name, const std::vector<std::pair<const char*, const char*>>& attrs)
	{
		zem::CAttrMap map;
		for (const auto& [key, value] : attrs)
			map.findOrInsertCStr(key)->value.setFromString(zem::CString(value));
		zem::CObject* child = nullptr;
		lastError = text(parent->createChild(child, zem::CString(tag), zem::CString(name), false, nullptr, &map));
		return child;
	}
	static std::string text(zem::CErrorChain* chain)
	{
		zem::CString result;
		zem::CErrorChain::takeText(chain, result, true);
		return std::string(result.toNarrow().c_str());
	}
	// A tick of the hub dt seconds after the previous one.
	void tick(double dt)
	{
		clock.now += static_cast<std::int64_t>(dt * 1e9 + 0.5);
		zem::CErrorChain::release(hub->onTimer());
	}
	std::string feed(const std::vector<std::uint8_t>& body)
	{
		zem::CMemoryReader reader(body.data(), static_cast<std::int32_t>(body.size()));
		return text(hub->onVizData(reader));
	}
	// The rates of the "request-viz-data" messages so far.
	std::vector<double> requestedRates() const
	{
		std::vector<double> rates;
		for (const auto* sent : connector->of("request-viz-data"))
			rates.push_back(CRecordingClientConnector::argument<double>(*sent, 4));
		return rates;
	}

	CFakeLoopClock clock;
	zem::CMainLoop loop{clock};
	zem::CObject* root = nullptr;
	CRecordingClientConnector* connector = nullptr;
	zem::CAudioInterfaceClient* client = nullptr;
	zem::CVizExchange* hub = nullptr;
	std::string lastError;

private:
	zem::CObject* m_shared = nullptr;
};

} // namespace zem_test

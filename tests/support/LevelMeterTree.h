#pragma once

// Level meters in an editor-like tree, for the tests of the listener, its owner and the base
// view: the hub "ui.viz-exchange" over a recording interface client, the group selector
// "ui.groupsel" and the meters given by the test, on a main loop whose clock the test moves.
// Packets reach the listeners through the real hub. "test:recording-meter" is a base view that
// also records what its listeners report. No test framework here.
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CValueList.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "support/ErrorText.h"
#include "support/TestTags.h"
#include "support/UIParamTree.h"
#include "support/VizExchangeFixture.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// Records "channel <c> <time>", "band <b> <time>", "raw <c> <level> <peak>" and "meter".
class CRecordingMeter : public zem::CLevelMeterBase
{
public:
	void onBandLevel(std::int32_t /*listenerIndex*/, std::int32_t band, double time) override
	{
		if (isRecording)
			events.push_back("band " + std::to_string(band) + " " + number(time));
	}
	void onChannelLevel(std::int32_t /*listenerIndex*/, std::int32_t channel, double time) override
	{
		if (isRecording)
			events.push_back("channel " + std::to_string(channel) + " " + number(time));
	}
	void onRawBandData(std::int32_t /*listenerIndex*/, std::int32_t channel, double /*time*/, double level, double peak) override
	{
		if (isRecording)
			events.push_back("raw " + std::to_string(channel) + " " + number(level) + " " + number(peak));
	}
	zem::CErrorChain* onMeterValue() override
	{
		if (isRecording)
			events.push_back("meter");
		return zem::CLevelMeterBase::onMeterValue();
	}
	static std::string number(double x)
	{
		char text[32];
		std::snprintf(text, sizeof text, "%g", x);
		return text;
	}

	std::vector<std::string> events;
	// Off where a test counts heap calls.
	bool isRecording = true;
};

inline void registerLevelMeterTestTags()
{
	registerUIParamTestTags();
	registerTag("test:recording-meter", &createObject<CRecordingMeter>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:level-meter-base"))->descriptor;
	});
}

// The attributes of a listener as the editor gives them, on stream "s"; extra ones appended.
inline std::string listenerXml(const std::string& extra = "", const std::string& children = "")
{
	return "<ui:level-meter-listener name='listener' viz-name='s' group-selector='ui.groupsel' inactive-timeout='0.35'"
		   " init-band-count='1' interval-timer-tag='ui:interval-timer' " +
		extra + ">" + children + "</ui:level-meter-listener>";
}

// A recording base view "meter" with "%0.1f", the given attributes and children, and the combo
// modes "sum" and "max" unless the attributes name them.
inline std::string meterXml(const std::string& attrs, const std::string& children)
{
	std::string modes;
	if (attrs.find("combo-mode=") == std::string::npos)
		modes += " combo-mode='sum'";
	if (attrs.find("combo-mode-peak=") == std::string::npos)
		modes += " combo-mode-peak='max'";
	return "<test:recording-meter name='meter' group-selector='ui.groupsel' out-format='%0.1f' sum-value='-inf'"
		   " sum-peak='-inf'" +
		modes + " " + attrs + ">" + children + "</test:recording-meter>";
}

// The main loop on a clock of the test, set up before the tree and removed after it.
class CMeterLoop
{
public:
	CMeterLoop()
	{
		zem::CErrorChain::release(loop.init());
		zem::CMainLoop::setMain(&loop);
		zem::CErrorChain::release(zem::CMainTimers::attach(&loop));
	}
	~CMeterLoop()
	{
		zem::CErrorChain::release(zem::CMainTimers::attach(nullptr));
		zem::CMainLoop::setMain(nullptr);
	}
	CMeterLoop(const CMeterLoop&) = delete;
	CMeterLoop& operator=(const CMeterLoop&) = delete;

	CFakeLoopClock clock;
	zem::CMainLoop loop{clock};
};

class CLevelMeterTree
{
public:
	// body: the meters beside "ui"; uiExtra: more objects in "ui" (bridges, lists).
	template <typename Describe>
	CLevelMeterTree(const std::string& body, const std::string& uiExtra, Describe describe, const char* groupIndex = "0")
		: m_loop(std::make_unique<CMeterLoop>())
	{
		registerLevelMeterTestTags();
		const std::string ui = "<ui:viz-exchange name='viz-exchange' interface-client='ui.interface-client'"
							   " timer-tag='core:timer' fps='30' inactive-timeout='1.0'/>"
							   "<ui:param-group-selector name='groupsel' interface-client='ui.interface-client' group-index='" +
			std::string(groupIndex) + "'/>" + uiExtra;
		tree = std::make_unique<CUIParamTree>("level-meter-tree", ui, body, describe);
		hub = tree->get<zem::CVizExchange>("ui.viz-exchange");
		meter = tree->get<CRecordingMeter>("meter");
		listener = tree->get<zem::CLevelMeterListener>("meter.listener");
		// The editor has opened: the hub runs, so the staleness checks do too.
		if (hub != nullptr)
			hub->onStartViz();
	}
	explicit CLevelMeterTree(const std::string& body, const std::string& uiExtra = "")
		: CLevelMeterTree(body, uiExtra, [](CRecordingConnector&) {})
	{
	}
	~CLevelMeterTree()
	{
		tree.reset();
		m_loop.reset();
	}
	CLevelMeterTree(const CLevelMeterTree&) = delete;
	CLevelMeterTree& operator=(const CLevelMeterTree&) = delete;

	const std::string& error() const { return tree->error; }
	// Packets of stream name through the hub, in one answer of the audio side.
	std::string feed(const std::vector<CVizBodyWriter::CMeterPacket>& packets, const char* name = "s")
	{
		m_vizTime += 1.0;
		std::vector<CVizBodyWriter::CMeterPacket> stamped = packets;
		for (CVizBodyWriter::CMeterPacket& packet : stamped)
			packet.time = m_vizTime - 0.5;
		const std::vector<std::uint8_t> body = CVizBodyWriter(m_vizTime).meters(name, stamped).end();
		zem::CMemoryReader reader(body.data(), static_cast<std::int32_t>(body.size()));
		return takeFirstLine(hub->onVizData(reader));
	}
	void advance(double seconds) { m_loop->clock.now += static_cast<std::int64_t>(seconds * 1e9 + 0.5); }
	// The listener's staleness check, as its timer's tick runs it.
	std::string check(zem::CLevelMeterListener* target = nullptr)
	{
		return takeFirstLine((target != nullptr ? target : listener)->runEvent(zem::CString("update-timer")));
	}
	std::string attr(const char* name) const { return text(meter->getAttrString(name)); }
	void setGroupPerChannel(const std::vector<const char*>& groups) const
	{
		auto* list = tree->get<zem::CValueList>("meter.listener.group-per-channel-values");
		zem::CStringList values;
		for (const char* group : groups)
			values.add(group);
		zem::CErrorChain::logAndRelease(list->setValues(values));
	}

private:
	std::unique_ptr<CMeterLoop> m_loop;
	double m_vizTime = 0.0;

public:
	std::unique_ptr<CUIParamTree> tree;
	zem::CVizExchange* hub = nullptr;
	CRecordingMeter* meter = nullptr;
	zem::CLevelMeterListener* listener = nullptr;
};

} // namespace zem_test

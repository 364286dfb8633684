#pragma once

// Spectrum views in an editor-like tree, for their tests, picture and benchmark: the hub
// "ui.viz-exchange" over a recording interface client, the group selector "ui.groupsel", a
// colour swatch, the level range "ui.levels" (-90..0 dB) and the logarithmic frequency range
// "ui.freqs" (20 Hz..20 kHz), with the views given by the test, on a main loop whose clock the
// test moves. Packets reach the views through the real hub. No test framework here.
#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CSpectrum.h"
#include "support/ErrorText.h"
#include "support/LevelMeterTree.h"
#include "support/UIParamTree.h"
#include "support/ViewTree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// One spectrum packet as the audio side sends it.
struct CSpectrumPacketSpec
{
	std::int32_t channel = 0;
	std::int32_t group = 0;
	std::int32_t slot = -1;
	std::vector<double> values;
	double sampleRate = 48000.0;
	std::int32_t type = 0;
};

// Bins of a flat spectrum at the amplitude.
inline std::vector<double> flatBins(double amplitude, std::int32_t bins = 1025)
{
	return std::vector<double>(static_cast<std::size_t>(bins), amplitude);
}

// The attributes of a live view on stream "s" as the template gives them; extra ones appended.
// The channel lists are manual lists the test fills; children appended (settings).
inline std::string spectrumXml(const std::string& extra = "", const std::string& children = "", const char* name = "spectrum")
{
	const char* const defaults[][2] = {{"viz-name", "s"}, {"export-slot", "-1"}, {"export-group", "-1"},
		{"inactive-timeout", "1.0"}, {"interval-timer-tag", "ui:interval-timer"}, {"ui-param-tag", "ui:ui-param"},
		{"group-selector-base", "ui.groupsel"}, {"color-swatch", "ui.swatch"}, {"color-index", "0"}, {"is-filled", "false"},
		{"is-import-spectrum-filling", "true"}, {"gain-shift", "0"}, {"min-max", "ui.levels"}, {"min-max-freq", "ui.freqs"},
		{"group-selector", "ui.groupsel"}};
	std::string attrs;
	for (const auto& attr : defaults)
		if (extra.find(std::string(" ") + attr[0] + "=") == std::string::npos && extra.find(std::string(attr[0]) + "=") != 0)
			attrs += std::string(" ") + attr[0] + "='" + attr[1] + "'";
	return std::string("<ui:spectrum name='") + name + "' placement='overlay' width='100%' height='100%'" + attrs + " " + extra +
		"><ui:value-list-manual name='audio-channel-list'/><ui:value-list-manual name='audio-channel-names'/>"
		"<ui:value-list-manual name='audio-group-name'/>" +
		children + "</ui:spectrum>";
}

// Bins of pink-noise-like audio: the level falls 3 dB per octave (10·log10 of 1/f), with three
// tones on top (100 Hz, 1 kHz, 6 kHz) whose peaks show how columns and smoothing treat them.
inline std::vector<double> pinkBins(std::int32_t bins, double rate)
{
	std::vector<double> values(static_cast<std::size_t>(bins));
	const double binHz = rate / ((bins - 1) * 2.0);
	for (std::int32_t b = 0; b < bins; ++b)
	{
		const double f = std::max(b, 1) * binHz;
		values[static_cast<std::size_t>(b)] = 0.05 / std::sqrt(f / 1000.0);
	}
	for (const double tone : {100.0, 1000.0, 6000.0})
		values[static_cast<std::size_t>(std::lround(tone / binHz))] *= 20.0;
	return values;
}

// The inputs and rows of the curve as the numpy model reads them.
inline void writeCurveFile(const std::string& path, const zem::CSpectrumCurve& curve)
{
	std::ofstream out(path);
	out.precision(17);
	out << "rate = " << curve.sampleRate << "\nblockSize = " << curve.merged->blockSize << "\nfreqLeft = " << curve.freqLeft
		<< "\nfreqRight = " << curve.freqRight << "\ncolumns = " << curve.columns << "\nsmoothing = " << curve.smoothing
		<< "\nslope = " << curve.slope << "\nalignZero = " << (curve.alignZero ? 1 : 0) << "\ngainShift = " << curve.gainShift
		<< "\nlevelMin = " << curve.levelMin << "\nlevelMax = " << curve.levelMax << "\ntop = " << curve.top
		<< "\nbottom = " << curve.bottom << "\nvalues =";
	for (std::int32_t b = 0; b < curve.magnitudes.count(); ++b)
		out << ' ' << curve.magnitudes[b];
	out << "\ny =";
	for (const zem::CPixelPoint& p : curve.points)
		out << ' ' << p.y;
	out << '\n';
}

// The system's interpreter first (Debian's python3-numpy serves it), else the one on the path;
// empty when neither has numpy.
inline std::string numpyPython()
{
	for (const char* python : {"/usr/bin/python3", "python3"})
		if (std::system((std::string(python) + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0)
			return python;
	return std::string();
}

// Packets of a stream through a hub, in one answer of the audio side; vizTime moves on by a second.
inline std::string feedSpectrumPackets(zem::CVizExchange* hub, double& vizTime, const std::vector<CSpectrumPacketSpec>& packets, const char* name)
{
	vizTime += 1.0;
	zem::CWriteSeqBuffer out;
	zem::CWriteSeqBuffer scratch;
	zem::CErrorChain::release(out.write(&vizTime, 8));
	const auto count = static_cast<std::int32_t>(packets.size());
	zem::CErrorChain::release(out.write(&count, 4));
	zem::CErrorChain::release(out.writeString(zem::CString(name)));
	for (const CSpectrumPacketSpec& spec : packets)
	{
		zem::CAudioVizDataSpectrum packet;
		packet.time = vizTime - 0.5;
		packet.channel = spec.channel;
		packet.group = spec.group;
		packet.slot = spec.slot;
		packet.sampleRate = spec.sampleRate;
		packet.blockSize = static_cast<std::int32_t>(spec.values.size() - 1) * 2;
		packet.spectrumType = spec.type;
		packet.values.resize(static_cast<int>(spec.values.size()));
		for (std::size_t b = 0; b < spec.values.size(); ++b)
			packet.values[static_cast<int>(b)] = spec.values[b];
		zem::CErrorChain::release(zem::writeVizDataPacket(out, packet, scratch));
	}
	const std::int32_t end = 0;
	zem::CErrorChain::release(out.write(&end, 4));
	zem::CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	zem::CMemoryReader reader(bytes.data(), bytes.size());
	return takeFirstLine(hub->onVizData(reader));
}

// The template a spectrum container makes its views from, as the editor's, with manual channel
// lists; "test-label" is a plain template for its export labels.
inline std::string spectrumTemplateXml()
{
	return "<template name='ui:spectrum'><ui:spectrum placement='overlay' width='100%' height='100%'"
		   " viz-name='{/^ viz-name}' is-static='false' is-imported='false' export-slot='-1' export-group='-1'"
		   " inactive-timeout='1.0' interval-timer-tag='ui:interval-timer' ui-param-tag='ui:ui-param'"
		   " group-selector-base='{/^ group-selector}' color-swatch='{/^ color-swatch}' color-index='0' is-filled='false'"
		   " is-import-spectrum-filling='true' gain-shift='0' min-max='{/^ min-max}' min-max-freq='{/^ min-max-freq}'"
		   " group-selector='{/^ group-selector}'>"
		   "<ui:value-list-manual name='audio-channel-list'/><ui:value-list-manual name='audio-channel-names'/>"
		   "<ui:value-list-manual name='audio-group-name'/></ui:spectrum></template>"
		   "<template name='test-label'><core:object title='' color=''/></template>";
}

class CSpectrumTree
{
public:
	// describe: parameters the recording audio side knows (for bridges in uiExtra).
	explicit CSpectrumTree(const std::string& views, const std::string& uiExtra = "",
		const std::function<void(CRecordingConnector&)>& describe = {})
		: m_loop(std::make_unique<CMeterLoop>())
	{
		registerUIParamTestTags();
		const std::string ui = "<ui:viz-exchange name='viz-exchange' interface-client='ui.interface-client'"
							   " timer-tag='core:timer' fps='30' inactive-timeout='1.0'/>"
							   "<ui:param-group-selector name='groupsel' interface-client='ui.interface-client' group-index='0'/>"
							   "<ui:color-swatch name='swatch'><core:object is-color='true' index='0' color='SpectrumCurve'/></ui:color-swatch>"
							   "<ui:min-max name='levels' min='-90' max='0'/>"
							   "<ui:min-max name='freqs' min='20' max='20000' is-log='true'/>" +
			uiExtra;
		tree = std::make_unique<CUIParamTree>("spectrum-tree", ui, "<ui:view name='main'>" + views + "</ui:view>",
			[&describe](CRecordingConnector& connector) {
				if (describe)
					describe(connector);
			});
		hub = tree->get<zem::CVizExchange>("ui.viz-exchange");
		spectrum = tree->get<zem::CSpectrum>("main.spectrum");
		if (hub != nullptr)
			hub->onStartViz();
	}
	~CSpectrumTree()
	{
		tree.reset();
		m_loop.reset();
	}
	CSpectrumTree(const CSpectrumTree&) = delete;
	CSpectrumTree& operator=(const CSpectrumTree&) = delete;

	const std::string& error() const { return tree->error; }
	zem::CSpectrum* view(const char* path) const { return tree->get<zem::CSpectrum>(path); }
	// Sets the values of one of a view's manual lists ("audio-channel-list", ...).
	std::string setList(const char* name, const std::vector<const char*>& values, zem::CSpectrum* target = nullptr) const
	{
		auto* list = dynamic_cast<zem::CValueList*>((target != nullptr ? target : spectrum)->findObject(zem::CString((std::string(".") + name).c_str())));
		if (list == nullptr)
			return "no list";
		zem::CStringList texts;
		for (const char* value : values)
			texts.add(value);
		return takeFirstLine(list->setValues(texts));
	}
	// Packets of stream name through the hub, in one answer of the audio side.
	std::string feed(const std::vector<CSpectrumPacketSpec>& packets, const char* name = "s")
	{
		return feedSpectrumPackets(hub, m_vizTime, packets, name);
	}
	// The hub's export slot names ("title`opt1=n`opt2=m").
	std::string setExportSlotNames(const std::vector<std::pair<std::int32_t, const char*>>& entries) const
	{
		zem::CWriteSeqBuffer out;
		const auto count = static_cast<std::int32_t>(entries.size());
		zem::CErrorChain::release(out.write(&count, 4));
		for (const auto& [index, label] : entries)
		{
			zem::CErrorChain::release(out.write(&index, 4));
			zem::CErrorChain::release(out.writeString(zem::CString(label)));
		}
		zem::CBuffer<std::uint8_t> bytes;
		out.takeData(bytes);
		zem::CMemoryReader reader(bytes.data(), bytes.size());
		return takeFirstLine(hub->onExportSlotNames(reader));
	}
	// The window's frame time, which the views stamp arrivals with.
	void setFrameTime(double seconds) const
	{
		if (zem::CWindowSharedData* shared = sharedDataOf(tree->root))
			shared->frameTime = seconds;
	}
	// A setting child "ui-param-<name>" holding its own value from 0 to max.
	static std::string settingXml(const char* name, double max)
	{
		return std::string("<ui:ui-param name='ui-param-") + name + "' is-simple-attr='true' simple-min-value='0' simple-max-value='" +
			std::to_string(max) + "'/>";
	}
	std::string set(const char* name, double value, zem::CSpectrum* target = nullptr) const
	{
		auto* param = dynamic_cast<zem::CUIParam*>(
			(target != nullptr ? target : spectrum)->findObject(zem::CString((std::string(".ui-param-") + name).c_str())));
		if (param == nullptr)
			return "no setting";
		param->setValue(0, -1, zem::CUIParamValues(value));
		return "";
	}
	std::string tick(zem::CSpectrum* target = nullptr) const
	{
		return takeFirstLine((target != nullptr ? target : spectrum)->runEvent(zem::CString("update-timer")));
	}

private:
	std::unique_ptr<CMeterLoop> m_loop;
	double m_vizTime = 0.0;

public:
	std::unique_ptr<CUIParamTree> tree;
	zem::CVizExchange* hub = nullptr;
	zem::CSpectrum* spectrum = nullptr;
};

} // namespace zem_test

// The spectrum view's snapshots from outside: CSV tables, spectrum files and audio files into a
// UI parameter's data item, and back out to a spectrum file.
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CReplacingFileWriter.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CWaveFile.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CSpectrumData.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CSpectrum.h"
#include "support/AllocationHook.h"
#include "support/ByteMutation.h"
#include "support/SpectrumDataFuzzCheck.h"
#include "support/SpectrumImportFuzzCheck.h"
#include "support/SpectrumTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

ZEM_ERROR_SOURCE("tests/UI/Controls/CSpectrumImportTest");

using namespace zem;
using zem_test::CSpectrumTree;

using Bytes = std::vector<std::uint8_t>;

// A slot (one raw element of a parameter on the recording audio side) and a static view.
class CImportTree : public CSpectrumTree
{
public:
	CImportTree()
		: CSpectrumTree("<test:param-handler name='holder'><ui:ui-param name='slot' bridge='ui.data-bridge'/></test:param-handler>"
						"<ui:spectrum name='shown' is-static='true' color-swatch='ui.swatch' group-selector='ui.groupsel'"
						" min-max='ui.levels' min-max-freq='ui.freqs' placement='overlay' width='100%' height='100%'/>",
			  zem_test::bridgeXml("data-bridge", "p.data"), [](zem_test::CRecordingConnector& connector) {
				  zem_test::CParamSpec data{"p.data"};
				  data.dataType = kParamDataRaw;
				  data.converter = "shared::audio.paramcvt.text";
				  connector.describe("p.data", data);
			  })
	{
		slot = tree->param("main.holder.slot");
		shown = view("main.shown");
	}
	Bytes bytes() const { return zem_test::slotBytes(slot); }
	// The stored snapshot; error text when there is none or it does not load.
	std::string stored(CSpectrumData& data) const
	{
		const Bytes held = bytes();
		if (held.empty())
			return "empty";
		CBuffer<std::uint8_t> buffer;
		buffer.resize(static_cast<int>(held.size()));
		std::copy(held.begin(), held.end(), buffer.data());
		return zem_test::takeFirstLine(data.loadFromMemory(buffer));
	}
	void preset() const
	{
		CSpectrumData data;
		zem_test::fillSpectrumSample(data);
		CBuffer<std::uint8_t> buffer;
		CErrorChain::release(data.saveToMemory(buffer));
		slot->setDataItem(0, 0, buffer);
	}

	CUIParam* slot = nullptr;
	CSpectrum* shown = nullptr;
};

std::string rows(int count, const char* row)
{
	std::string text;
	for (int i = 0; i < count; ++i)
		text += std::string(row) + "\n";
	return text;
}

TEST(CSpectrumImport, CSVTables)
{
	CImportTree tree;
	ASSERT_EQ(tree.error(), "");
	ASSERT_NE(tree.slot, nullptr);
	zem_test::TempFolder folder;
	struct Case
	{
		const char* what;
		std::string table;
		const char* error;
		std::int32_t bins;
		double sampleRate;
		std::int32_t blockSize;
		double firstDb;
		const char* names;
	};
	std::string frequencies;
	for (int i = 1; i <= 16; ++i)
		frequencies += std::to_string(i * 1500) + ";-20\n";
	const Case cases[] = {
		{"15 levels", rows(15, "-6"), "The CSV file is too short.", 0, 0, 0, 0, ""},
		{"16 levels", rows(16, "-6"), "", 16, 48000.0, 2048, -6.0, ""},
		{"with frequencies", rows(16, "100;-6"), "", 16, 200.0, 2048, -6.0, ""},
		// Without a rate the last value lies at the highest frequency, at half the rate.
		{"highest 24000", frequencies, "", 16, 48000.0, 2048, -20.0, ""},
		{"7-cell info", "a;b;44100;4096;3;2.5;1;L+R\n" + rows(16, "-12"), "", 16, 44100.0, 4096, -12.0, "L+R"},
		{"5-cell info", "22050;1024;2;1.0;0\n" + rows(16, "-12"), "", 16, 22050.0, 1024, -12.0, ""},
		{"short info ignored", "1;2;3;4\n" + rows(16, "-12"), "", 16, 48000.0, 2048, -12.0, ""},
		{"block size 0", "22050;0;2;1.0;0\n" + rows(16, "-3"), "", 16, 22050.0, 2048, -3.0, ""},
		{"block size no analyser makes", "22050;1000;2;1.0;0\n" + rows(16, "-3"), "", 16, 22050.0, 2048, -3.0, ""},
		{"rate 0 from the rows", "0;512;2;1.0;0\n" + rows(16, "1000;-3"), "", 16, 2000.0, 512, -3.0, ""},
		{"bad rows skipped", "x\n;\n\n" + rows(16, "-9") + "x;y\n", "", 16, 48000.0, 2048, -9.0, ""},
		{"too long", rows(CSpectrum::kMaxCSVValues + 1, "-1"), "The CSV file is too long.", 0, 0, 0, 0, ""},
	};
	for (const Case& c : cases)
	{
		tree.preset();
		const Bytes before = tree.bytes();
		folder.write("table.csv", c.table);
		const std::string error = zem_test::takeFirstLine(CSpectrum::readFromCSVFile(tree.shown, folder.string("table.csv"), tree.slot, 0));
		EXPECT_EQ(error, c.error) << c.what;
		if (*c.error != '\0')
		{
			EXPECT_EQ(tree.bytes(), before) << c.what;
			continue;
		}
		CSpectrumData data;
		ASSERT_EQ(tree.stored(data), "") << c.what;
		EXPECT_EQ(data.binCount, c.bins) << c.what;
		EXPECT_DOUBLE_EQ(data.sampleRate, c.sampleRate) << c.what;
		EXPECT_EQ(data.blockSize, c.blockSize) << c.what;
		EXPECT_NEAR(data.levelOf(data.codeAt(0)), c.firstDb, 0.04) << c.what;
		EXPECT_EQ(zem_test::text(data.channelNames), c.names) << c.what;
	}
	// "100;-6" is the amplitude 10^(-6/20); the info row's type, time and window are kept.
	folder.write("table.csv", "a;b;44100;4096;3;2.5;1;L+R\n" + rows(16, "100;-6"));
	ASSERT_EQ(zem_test::takeFirstLine(CSpectrum::readFromCSVFile(tree.shown, folder.string("table.csv"), tree.slot, 0)), "");
	CSpectrumData data;
	ASSERT_EQ(tree.stored(data), "");
	CAudioVizDataSpectrum packet;
	CString group;
	CString channels;
	data.toPacket(packet, group, channels);
	// Within half a 12-bit code step (0.04 dB).
	EXPECT_NEAR(packet.values[5], 0.501187, 0.0024);
	EXPECT_EQ(data.type, 3);
	EXPECT_DOUBLE_EQ(data.avgTime, 2.5);
	EXPECT_EQ(data.window, 1);

	// A file that is not there: the error names it and the slot keeps its snapshot.
	tree.preset();
	const Bytes before = tree.bytes();
	EXPECT_NE(zem_test::takeFirstLine(CSpectrum::readFromCSVFile(tree.shown, folder.string("none.csv"), tree.slot, 0)), "");
	EXPECT_EQ(tree.bytes(), before);
}

TEST(CSpectrumImport, SpectrumFilesRoundTripThroughTheSlot)
{
	CImportTree tree;
	ASSERT_EQ(tree.error(), "");
	zem_test::TempFolder folder;
	tree.preset();
	const Bytes stored = tree.bytes();
	ASSERT_EQ(zem_test::takeFirstLine(tree.shown->loadImportedSpectrum(tree.slot, 0)), "");
	EXPECT_EQ(tree.shown->getChannelCount(), 1);
	EXPECT_TRUE(tree.shown->getCurve()->hasData[0]);
	EXPECT_EQ(zem_test::text(tree.shown->getGroupName()), "Main");
	EXPECT_EQ(zem_test::text(tree.shown->getChannelLabel()), "L+R");

	// Written and read back: the same payload.
	ASSERT_EQ(zem_test::takeFirstLine(tree.shown->writeToDataSetFile(folder.string("one.aspc"))), "");
	const std::string written = folder.read("one.aspc");
	ASSERT_GE(written.size(), 12u);
	EXPECT_EQ(written.substr(0, 4), "aspc");
	CBuffer<std::uint8_t> empty;
	tree.slot->setDataItem(0, 0, empty);
	ASSERT_EQ(zem_test::takeFirstLine(CSpectrum::readFromDataSetFile(tree.shown, folder.string("one.aspc"), tree.slot, 0)), "");
	EXPECT_EQ(tree.bytes(), stored);

	// A failed write leaves the old file; a block of another kind, a damaged one and a missing
	// file change nothing.
	CReplacingFileWriter::setRenameFunction([](const CString&, const CString&) { return false; });
	EXPECT_NE(zem_test::takeFirstLine(tree.shown->writeToDataSetFile(folder.string("one.aspc"))), "");
	CReplacingFileWriter::setRenameFunction(nullptr);
	EXPECT_EQ(folder.read("one.aspc"), written);
	std::string other = written;
	other[0] = 'x';
	std::string cut = written.substr(0, written.size() - 3);
	folder.write("other.aspc", other);
	folder.write("cut.aspc", cut);
	CWriteSeqBuffer garbage;
	// Half a payload: a data set that ends inside its codes.
	CBuffer<std::uint8_t> junk;
	junk.resize(static_cast<int>(stored.size() / 2));
	std::copy(stored.begin(), stored.begin() + junk.size(), junk.data());
	ASSERT_EQ(garbage.writeCompressedData(junk, typeCode("aspc")), nullptr);
	CBuffer<std::uint8_t> garbageBytes;
	garbage.takeData(garbageBytes);
	folder.write("junk.aspc", std::string(reinterpret_cast<const char*>(garbageBytes.data()), static_cast<std::size_t>(garbageBytes.size())));
	// Intact blocks whose payload is of another version or has a block size no analyser makes.
	const auto writeChanged = [&](const char* name, std::size_t offset, std::int32_t value) {
		CBuffer<std::uint8_t> payload;
		payload.resize(static_cast<int>(stored.size()));
		std::copy(stored.begin(), stored.end(), payload.data());
		std::memcpy(payload.data() + offset, &value, 4);
		CWriteSeqBuffer block;
		ASSERT_EQ(block.writeCompressedData(payload, typeCode("aspc")), nullptr);
		CBuffer<std::uint8_t> blockBytes;
		block.takeData(blockBytes);
		folder.write(name, std::string(reinterpret_cast<const char*>(blockBytes.data()), static_cast<std::size_t>(blockBytes.size())));
	};
	writeChanged("version2.aspc", 0, 2);
	writeChanged("block0.aspc", 12, 0);
	writeChanged("blockminus64.aspc", 12, -64);
	writeChanged("block1000.aspc", 12, 1000);
	for (const char* name : {"other.aspc", "cut.aspc", "junk.aspc", "none.aspc", "version2.aspc", "block0.aspc", "blockminus64.aspc",
			 "block1000.aspc"})
	{
		EXPECT_NE(zem_test::takeFirstLine(CSpectrum::readFromDataSetFile(tree.shown, folder.string(name), tree.slot, 0)), "") << name;
		EXPECT_EQ(tree.bytes(), stored) << name;
	}

	// An empty slot shows no curve; a slot that does not load fails and keeps the view's flag.
	tree.slot->setDataItem(0, 0, empty);
	ASSERT_EQ(zem_test::takeFirstLine(tree.shown->loadImportedSpectrum(tree.slot, 0)), "");
	EXPECT_FALSE(tree.shown->getCurve()->hasData[0]);
	tree.slot->setDataItem(0, 0, junk);
	EXPECT_NE(zem_test::takeFirstLine(tree.shown->loadImportedSpectrum(tree.slot, 0)), "");
	EXPECT_FALSE(tree.shown->getCurve()->hasData[0]);
	// A view without data stores nothing.
	tree.preset();
	EXPECT_EQ(zem_test::takeFirstLine(tree.shown->storeSpectrum(tree.slot, 0)), "");
	EXPECT_EQ(tree.bytes(), stored);
}

// An audio file made in memory: a sine per channel (bin of N, amplitude), or a failure after
// some blocks.
class CGeneratedWave : public CWaveFile
{
public:
	CGeneratedWave(std::int32_t channels, std::int64_t frames, double rate = 48000.0)
	{
		channelCount = channels;
		sampleCount = frames;
		sampleRate = rate;
	}
	CErrorChain* readSamples(double* const* channels, int count, int& delivered) override
	{
		if (failAfter >= 0 && reads++ >= failAfter)
			return ZEM_ERROR(nullptr, "@zemstr_Test_read_Gone The disk went away.");
		if (position >= sampleCount)
		{
			delivered = -1;
			return nullptr;
		}
		delivered = static_cast<int>(std::min<std::int64_t>(count, sampleCount - position));
		const double step = 2.0 * std::numbers::pi * bin / size;
		for (std::int32_t c = 0; c < channelCount; ++c)
			for (int i = 0; i < delivered; ++i)
				channels[c][i] = amplitude * std::sin(step * static_cast<double>(position + i));
		position += delivered;
		return nullptr;
	}

	double bin = 93.0;
	double size = 2048.0;
	double amplitude = 1.0;
	int failAfter = -1;

private:
	std::int64_t position = 0;
	int reads = 0;
};

std::string analyse(CImportTree& tree, CWaveFile& source, std::int32_t type, std::int32_t blockSize, double overlap,
	const bool* cancel = nullptr)
{
	return zem_test::takeFirstLine(
		CSpectrum::computeFromWaveFile(tree.shown, source, nullptr, type, blockSize, 0, overlap, tree.slot, 0, cancel));
}

std::int32_t peakBin(const CSpectrumData& data)
{
	std::int32_t peak = 0;
	for (std::int32_t b = 1; b < data.binCount; ++b)
		if (data.codeAt(b) > data.codeAt(peak))
			peak = b;
	return peak;
}

TEST(CSpectrumImport, AudioFilesAreAnalysedAsTheLiveAnalyserDoes)
{
	CImportTree tree;
	ASSERT_EQ(tree.error(), "");
	zem_test::TempFolder folder;
	// A full-scale stereo sine at bin 93 of 2048, through a real file.
	{
		CWaveFile file;
		file.isFloat = true;
		file.physicalBitDepth = 32;
		file.realBitDepth = 32;
		file.channelCount = 2;
		file.blockAlign = 8;
		file.sampleRate = 48000.0;
		ASSERT_EQ(zem_test::takeFirstLine(file.create(folder.string("sine.wav"))), "");
		CGeneratedWave sine(2, 48000);
		std::vector<double> left(4800);
		std::vector<double> right(4800);
		double* channels[2] = {left.data(), right.data()};
		int delivered = 0;
		while (CErrorChain::release(sine.readSamples(channels, 4800, delivered)), delivered > 0)
		{
			const double* out[2] = {left.data(), right.data()};
			ASSERT_EQ(zem_test::takeFirstLine(file.writeSamples(out, delivered)), "");
		}
		ASSERT_EQ(zem_test::takeFirstLine(file.finishFile()), "");
	}
	CWaveFile wave;
	ASSERT_EQ(zem_test::takeFirstLine(wave.open(folder.string("sine.wav"))), "");
	ASSERT_EQ(analyse(tree, wave, 2, 2048, 0.5), "");
	CSpectrumData data;
	ASSERT_EQ(tree.stored(data), "");
	EXPECT_EQ(data.binCount, 1025);
	EXPECT_EQ(peakBin(data), 93);
	// The mean includes the silence before the first and after the last frames: below the
	// sine's own -3 dB (the "Max" cases below read it).
	EXPECT_LT(data.levelOf(data.codeAt(93)), -3.1);
	EXPECT_EQ(zem_test::text(data.groupName), "Stereo");
	EXPECT_EQ(zem_test::text(data.channelNames), "L+R");
	EXPECT_DOUBLE_EQ(data.sampleRate, 48000.0);
	EXPECT_EQ(data.blockSize, 2048);
	EXPECT_EQ(data.type, 2);
	EXPECT_DOUBLE_EQ(data.avgTime, 1.0);

	// The type decides the combination; the channel count the names.
	struct Case
	{
		std::int32_t type;
		std::int32_t channels;
		std::int32_t mode;
		const char* group;
		const char* names;
	};
	for (const Case& c : {Case{3, 1, 1, "Mono", "L"}, Case{4, 3, 2, "Multi", "L+R+3"}, Case{1, 5, 1, "Multi", "L+R+3+4+5"},
			 Case{0, 2, 2, "Stereo", "L+R"}, Case{7, 2, 7, "Stereo", "L+R"}})
	{
		CGeneratedWave source(c.channels, 20000);
		source.size = 4096.0;
		ASSERT_EQ(analyse(tree, source, c.type, 4096, 0.5), "") << c.type;
		ASSERT_EQ(tree.stored(data), "") << c.type;
		EXPECT_EQ(data.type, c.mode) << c.type;
		EXPECT_EQ(zem_test::text(data.groupName), c.group) << c.type;
		EXPECT_EQ(zem_test::text(data.channelNames), c.names) << c.type;
		EXPECT_EQ(peakBin(data), 93) << c.type;
	}
	// "Max" keeps the largest magnitude, "Avg" the mean: a sine that fades in reads higher as Max.
	CGeneratedWave quiet(1, 48000);
	quiet.amplitude = 0.5;
	ASSERT_EQ(analyse(tree, quiet, 2, 2048, 0.5), "");
	ASSERT_EQ(tree.stored(data), "");
	const double average = data.levelOf(data.codeAt(93));
	CGeneratedWave quietMax(1, 48000);
	quietMax.amplitude = 0.5;
	ASSERT_EQ(analyse(tree, quietMax, 1, 2048, 0.5), "");
	ASSERT_EQ(tree.stored(data), "");
	EXPECT_GT(data.levelOf(data.codeAt(93)), average + 0.1);
	EXPECT_NEAR(data.levelOf(data.codeAt(93)), -9.0, 0.2);
}

TEST(CSpectrumImport, AnalysisSettingsCancelAndReadErrorsStoreNothing)
{
	CImportTree tree;
	ASSERT_EQ(tree.error(), "");
	tree.preset();
	const Bytes before = tree.bytes();
	const char* const bad = "Invalid analysis settings.";
	struct Case
	{
		std::int32_t blockSize;
		double overlap;
	};
	for (const Case& c : {Case{2048, 1.0}, Case{2048, 1.5}, Case{2048, -0.1}, Case{2048, NAN}, Case{1000, 0.5}, Case{8, 0.5},
			 Case{131072, 0.5}, Case{0, 0.5}})
	{
		CGeneratedWave source(2, 48000);
		EXPECT_EQ(analyse(tree, source, 2, c.blockSize, c.overlap), bad) << c.blockSize << " " << c.overlap;
	}
	CGeneratedWave source(2, 48000);
	EXPECT_EQ(zem_test::takeFirstLine(CSpectrum::computeFromWaveFile(tree.shown, source, nullptr, 2, 2048, 4, 0.5, tree.slot, 0, nullptr)), bad);
	CGeneratedWave none(0, 48000);
	EXPECT_NE(analyse(tree, none, 2, 2048, 0.5), "");
	CGeneratedWave many(CSpectrum::kMaxAnalysisChannels + 1, 48000);
	EXPECT_NE(analyse(tree, many, 2, 2048, 0.5), "");
	CGeneratedWave noRate(2, 48000, 0.0);
	EXPECT_NE(analyse(tree, noRate, 2, 2048, 0.5), "");

	// A cancelled analysis stores nothing and is no error.
	const bool cancelled = true;
	CGeneratedWave cancelledSource(2, 48000);
	EXPECT_EQ(analyse(tree, cancelledSource, 2, 2048, 0.5, &cancelled), "");
	// A read failure ends it with the reader's error.
	CGeneratedWave failing(2, 100000);
	failing.failAfter = 2;
	EXPECT_NE(analyse(tree, failing, 2, 2048, 0.5).find("The disk went away."), std::string::npos);
	EXPECT_EQ(tree.bytes(), before);

	// A file shorter than one hop still gives a spectrum; an empty one is silence.
	CGeneratedWave tiny(1, 10);
	EXPECT_EQ(analyse(tree, tiny, 2, 65536, 0.0), "");
	CGeneratedWave empty(1, 0);
	EXPECT_EQ(analyse(tree, empty, 2, 16, 0.0), "");
	CSpectrumData data;
	ASSERT_EQ(tree.stored(data), "");
	EXPECT_EQ(data.binCount, 9);
	EXPECT_EQ(data.codeAt(3), 0);
}

TEST(CSpectrumImport, TheHopFollowsTheOverlap)
{
	struct Case
	{
		std::int32_t blockSize;
		double overlap;
		std::int32_t hop;
	};
	for (const Case& c : {Case{2048, 0.75, 512}, Case{4096, 0.5, 2048}, Case{16, 0.0, 16}, Case{65536, 0.99999999, 1}})
		EXPECT_EQ(CSpectrum::analysisHop(c.blockSize, c.overlap), c.hop) << c.blockSize << " " << c.overlap;
}

TEST(CSpectrumImport, TheAnalysisLoopAllocatesNothing)
{
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "the allocation hook is off in this build";
	CImportTree tree;
	ASSERT_EQ(tree.error(), "");
	// The same calls on a short and a ten times longer file: the loop adds no heap call. A first
	// analysis, not counted, makes what the process makes once (the transform's plans), so that
	// the test counts the same alone as after others.
	const auto analyse = [](std::int32_t frames) {
		CGeneratedWave source(2, frames);
		zem_test::CAllocationScope scope;
		EXPECT_EQ(zem_test::takeFirstLine(CSpectrum::computeFromWaveFile(nullptr, source, nullptr, 2, 4096, 0, 0.5, nullptr, 0, nullptr)), "");
		return scope.counts().heapCalls;
	};
	analyse(48000);
	EXPECT_EQ(analyse(48000), analyse(480000));
}

TEST(CSpectrumImport, FuzzedTablesAndFilesLoadOrFailCleanly)
{
	CImportTree tree;
	ASSERT_EQ(tree.error(), "");
	zem_test::TempFolder folder;
	std::mt19937 random(20261214);
	const std::string table = "a;b;44100;4096;3;2.5;1;L+R\n" + rows(8, "100;-6") + rows(9, "-12.5") + "1,5e3;-3\n";
	tree.preset();
	ASSERT_EQ(zem_test::takeFirstLine(tree.shown->loadImportedSpectrum(tree.slot, 0)), "");
	ASSERT_EQ(zem_test::takeFirstLine(tree.shown->writeToDataSetFile(folder.string("seed.aspc"))), "");
	const std::string file = folder.read("seed.aspc");
	const Bytes payload = tree.bytes();
	for (int round = 0; round < 600; ++round)
	{
		Bytes bytes;
		if (round % 3 == 0)
			bytes.assign(table.begin(), table.end());
		else if (round % 3 == 1)
			bytes.assign(file.begin(), file.end());
		else
			bytes = payload;
		const int changes = 1 + static_cast<int>(random() % 4);
		for (int i = 0; i < changes && !bytes.empty(); ++i)
			zem_test::mutateAt(bytes, random() % bytes.size(), random);
		if (round % 3 == 2)
		{
			// A damaged payload in a sound block, so that the data set's reader sees it.
			CBuffer<std::uint8_t> inner;
			inner.resize(static_cast<int>(bytes.size()));
			std::copy(bytes.begin(), bytes.end(), inner.data());
			CWriteSeqBuffer block;
			ASSERT_EQ(block.writeCompressedData(inner, typeCode("aspc")), nullptr);
			CBuffer<std::uint8_t> blockBytes;
			block.takeData(blockBytes);
			bytes.assign(blockBytes.data(), blockBytes.data() + blockBytes.size());
		}
		ASSERT_TRUE(zem_test::checkSpectrumImportBytes(bytes.data(), bytes.size(), folder.path(), tree.slot)) << "round " << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

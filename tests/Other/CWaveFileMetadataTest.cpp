/*
 * Tests how CWaveFile reads the metadata around the samples: cue points, labels, INFO texts,
 * sampler and broadcast chunks, and their Wave64 and AIFF relatives. One test reads a file written
 * by libsndfile; the others build files in memory from chunk bodies made by the helpers and open
 * them as streams. A chunk that can't be read must leave a message in skippedChunkErrors and
 * nothing in the fields, while the file still opens. expectSamplesIntact checks that last part,
 * and the fuzz test repeats it over thousands of damaged files.
 */
#include "Other/CWaveFile.h"

#include "support/ByteMutation.h"
#include "support/WaveFileBuilders.h"
#include "support/WaveFileOpening.h"
#include "support/WaveTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem::test;
using zem_test::COpened;
using zem_test::mutateAt;
using zem_test::mutateInPlace;
using zem_test::openBytes;

namespace {

std::string narrow(const CString& text)
{
	// The narrow text is a temporary that lives until the end of this statement, long enough for
	// std::string to copy it. The copy stops at the first NUL.
	return std::string(text.toNarrow().c_str());
}

// Joins the messages of the skipped chunks, each followed by "|". An empty result therefore means
// that no chunk was skipped, since even an empty message would leave its bar.
std::string skipped(const CWaveFile& file)
{
	std::string all;
	for (const CString* text : file.skippedChunkErrors)
		all += narrow(*text) + "|";
	return all;
}

bool contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

// Format 1 (PCM), stereo, 44100 Hz, 4 bytes per frame, 16 bits. It goes with the 8 ramp frames of
// kData, and expectSamplesIntact relies on this pair.
const CChunk kFmt{"fmt ", fmtBody(1, 2, 44100, 4, 16)};
const CChunk kData{"data", rampSamples(8, 2)};

// Bytes of a text, with a closing NUL unless turned off. The NUL counts in the chunk size:
// text("Title") has 6 bytes, text("x", false) has 1.
std::vector<std::uint8_t> text(const std::string& s, bool nul = true)
{
	std::vector<std::uint8_t> bytes(s.begin(), s.end());
	if (nul)
		bytes.push_back(0);
	return bytes;
}

// Sub-chunks of a LIST, each padded to an even size.
std::vector<std::uint8_t> listBody(const char* type, const std::vector<CChunk>& subChunks)
{
	CByteBuilder b;
	b.tag(type);
	for (const CChunk& sub : subChunks)
	{
		// The size field leaves out the pad byte: a one-byte text is stored with size 1 but takes
		// two bytes.
		b.tag(sub.id.c_str()).le32(static_cast<std::uint32_t>(sub.body.size())).bytes(sub.body);
		if (sub.body.size() % 2 != 0)
			b.u8(0);
	}
	return b.data();
}

// The fields of a cue record that the tests vary; cueBody writes zero for the other two.
struct CCue
{
	std::uint32_t id;
	std::uint32_t position;
	const char* chunk;
	std::uint32_t sampleOffset;
};

// The number of points, then 24 bytes for each: six 32-bit fields, with the chunk code counting as
// one.
std::vector<std::uint8_t> cueBody(const std::vector<CCue>& points)
{
	CByteBuilder b;
	b.le32(static_cast<std::uint32_t>(points.size()));
	for (const CCue& p : points)
		b.le32(p.id).le32(p.position).tag(p.chunk).le32(0).le32(0).le32(p.sampleOffset);
	return b.data();
}

// The cue id that the label belongs to, followed by the text.
std::vector<std::uint8_t> lablBody(std::uint32_t id, const std::string& label)
{
	return CByteBuilder().le32(id).bytes(text(label)).data();
}

// A labelled range of 20 bytes. The purpose defaults to "rgn ", the kind that gives a marker its
// length; CuePointsLabelsAndRegions passes "note" to see it ignored.
std::vector<std::uint8_t> ltxtBody(std::uint32_t id, std::uint32_t length, const char* purpose = "rgn ")
{
	return CByteBuilder().le32(id).le32(length).tag(purpose).le16(0).le16(0).le16(0).le16(0).data();
}

// Builds a sampler chunk whose header may claim other amounts than the body holds: loops and
// dataSize are what it says, loopsHeld and dataHeld what follows. The fixed part is 36 bytes and
// each loop 24, so smplBody(3, 0, 2, 0) claims 72 bytes of loops and holds 48.
std::vector<std::uint8_t> smplBody(std::uint32_t loops, std::uint32_t dataSize, std::size_t loopsHeld, std::size_t dataHeld)
{
	CByteBuilder b;
	b.le32(1).le32(2).le32(22675).le32(60).le32(0).le32(0).le32(0).le32(loops).le32(dataSize);
	for (std::size_t i = 0; i < loopsHeld; ++i)
		b.le32(static_cast<std::uint32_t>(i)).le32(0).le32(100).le32(2999).le32(0).le32(0);
	return b.zeros(dataHeld).data();
}

// The fixed part is 602 bytes (256 + 32 + 32 + 10 + 8 + 8 + 2 + 64 + 190), and the history takes
// whatever follows. The description fills its field without a NUL, while the originator's 7 bytes
// with NUL are padded to 32. The runs of counting bytes let a test notice a shifted field.
std::vector<std::uint8_t> bextBody(const std::string& history)
{
	CByteBuilder b;
	std::vector<std::uint8_t> description(256, 'd');
	b.bytes(description).bytes(text("origin")).zeros(32 - 7).zeros(32).bytes(text("2024-05-06", false));
	b.bytes(text("12:34:56", false)).le32(0x89ABCDEF).le32(1).le16(2);
	for (int i = 0; i < 64; ++i)
		b.u8(static_cast<std::uint32_t>(i));
	for (int i = 0; i < 190; ++i)
		b.u8(static_cast<std::uint32_t>(200 - i));
	return b.bytes(text(history, false)).data();
}

// Writes each code unit as two little-endian bytes without a closing NUL. Unpaired surrogates pass
// through unchanged, which the label tests need.
std::vector<std::uint8_t> utf16(const std::u16string& s)
{
	CByteBuilder b;
	for (char16_t c : s)
		b.le16(c);
	return b.data();
}

// The length is signed because the tests also store negative ones.
struct CW64Marker
{
	std::uint32_t id;
	std::uint64_t position;
	std::int64_t length;
	std::u16string label;
};

std::vector<std::uint8_t> wave64MarkersBody(const std::vector<CW64Marker>& list)
{
	CByteBuilder b;
	b.le32(static_cast<std::uint32_t>(list.size()));
	for (const CW64Marker& m : list)
	{
		const std::vector<std::uint8_t> label = utf16(m.label);
		b.le32(m.id).le32(0).le64(m.position).le64(static_cast<std::uint64_t>(m.length));
		b.le32(static_cast<std::uint32_t>(label.size())).le32(0).bytes(label);
	}
	return b.data();
}

CWave64Chunk wave64GuidChunk(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3, const std::uint8_t* tail,
	std::vector<std::uint8_t> body)
{
	return CWave64Chunk{data1, data2, data3, tail, std::move(body), true};
}

const std::uint8_t kSummaryTail[8] = {0x86, 0xDC, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const std::uint8_t kMarkersTail[8] = {0x86, 0xC7, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

CWave64Chunk wave64Summary(std::vector<std::uint8_t> body)
{
	return wave64GuidChunk(0x925F94BC, 0x525A, 0x11D2, kSummaryTail, std::move(body));
}

CWave64Chunk wave64Markers(std::vector<std::uint8_t> body)
{
	return wave64GuidChunk(0xABF76256, 0x392D, 0x11D2, kMarkersTail, std::move(body));
}

// Works on a freshly opened file whose format and samples are kFmt and kData or their Wave64
// equals. It compares the last frame only, in both channels; a wrong start offset or a short read
// would show there.
void expectSamplesIntact(CWaveFile& file)
{
	ASSERT_EQ(file.sampleCount, 8);
	double left[8] = {}, right[8] = {};
	double* channels[] = {left, right};
	int delivered = 0;
	ASSERT_EQ(takeErrorText(file.readSamples(channels, 8, delivered)), "");
	ASSERT_EQ(delivered, 8);
	EXPECT_EQ(left[7], rampValue(7, 0));
	EXPECT_EQ(right[7], rampValue(7, 1));
}

} // namespace

TEST(CWaveFile, MetadataWrittenByLibsndfile)
{
	CTempDir dir;
	const std::string path = dir.path("meta.wav");
	SF_INFO info{};
	info.samplerate = 44100;
	info.channels = 2;
	info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
	SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
	ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
	// The strings and the cue, instrument and broadcast data are set before the first sample is
	// written, because libsndfile writes the header chunks ahead of the audio.
	EXPECT_EQ(sf_set_string(sf, SF_STR_TITLE, "Title text"), 0);
	EXPECT_EQ(sf_set_string(sf, SF_STR_ARTIST, "Artist"), 0);
	EXPECT_EQ(sf_set_string(sf, SF_STR_COPYRIGHT, "(C) 2024"), 0);
	EXPECT_EQ(sf_set_string(sf, SF_STR_COMMENT, "A comment"), 0);
	EXPECT_EQ(sf_set_string(sf, SF_STR_SOFTWARE, "Tool 1.0"), 0);

	SF_CUES cues{};
	cues.cue_count = 1;
	cues.cue_points[0].indx = 1;
	cues.cue_points[0].position = 1000;
	cues.cue_points[0].fcc_chunk = static_cast<std::int32_t>(0x61746164); // "data"
	cues.cue_points[0].sample_offset = 1000;
	EXPECT_EQ(sf_command(sf, SFC_SET_CUE, &cues, sizeof cues), SF_TRUE);

	SF_INSTRUMENT instrument{};
	instrument.basenote = 60;
	instrument.velocity_hi = 127;
	instrument.key_hi = 127;
	instrument.loop_count = 1;
	instrument.loops[0].mode = SF_LOOP_FORWARD;
	instrument.loops[0].start = 100;
	// libsndfile's loop ends are exclusive: the chunk stores 2999.
	instrument.loops[0].end = 3000;
	instrument.loops[0].count = 0;
	EXPECT_EQ(sf_command(sf, SFC_SET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);

	SF_BROADCAST_INFO bext{};
	std::strcpy(bext.description, "Broadcast description");
	std::strcpy(bext.originator, "Originator");
	std::strcpy(bext.originator_reference, "REF-42");
	// The date fills all 10 characters of its field and the time all 8, so neither has room for a
	// NUL. strcpy would write one into the field behind.
	std::memcpy(bext.origination_date, "2024-05-06", 10);
	std::memcpy(bext.origination_time, "12:34:56", 8);
	bext.time_reference_low = 44100;
	bext.version = 1;
	const char history[] = "A=PCM,F=44100,W=16,M=stereo,T=test\r\n";
	std::strcpy(bext.coding_history, history);
	// Leaves out the closing NUL, which is not part of the history. The text ends in a line break,
	// so the line libsndfile appends starts on its own.
	bext.coding_history_size = sizeof history - 1;
	EXPECT_EQ(sf_command(sf, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);

	std::vector<short> samples(2 * 3000);
	// The largest value is 5999 * 3 = 17997, which fits a short.
	for (std::size_t i = 0; i < samples.size(); ++i)
		samples[i] = static_cast<short>(i * 3);
	ASSERT_EQ(sf_writef_short(sf, samples.data(), 3000), 3000);
	// libsndfile completes the sizes in the header on closing, so this must come before CWaveFile
	// opens the file.
	ASSERT_EQ(sf_close(sf), 0);

	CWaveFile file;
	ASSERT_EQ(takeErrorText(file.open(CString(path.c_str()))), "");
	EXPECT_EQ(skipped(file), "");
	EXPECT_EQ(file.sampleCount, 3000);
	EXPECT_EQ(narrow(file.infoName), "Title text");
	EXPECT_EQ(narrow(file.infoCopyright), "(C) 2024");
	EXPECT_EQ(narrow(file.infoComment), "A comment");
	// libsndfile adds its own name to the software text and its own line to the coding history.
	const std::string version = sf_version_string();
	EXPECT_EQ(narrow(file.infoSoftware), "Tool 1.0 (" + version + ")");
	// INFO texts without a field of their own are kept in infoExtra under their four-character
	// code.
	const CString* artist = file.infoExtra.findValue(CString("IART"));
	ASSERT_NE(artist, nullptr);
	EXPECT_EQ(narrow(*artist), "Artist");

	ASSERT_EQ(file.markers.count(), 1);
	EXPECT_EQ(file.markers[0]->id, 1);
	EXPECT_EQ(file.markers[0]->position, 1000);
	EXPECT_EQ(file.markers[0]->sampleOffset, 1000);
	// No range was written for this cue, so its length stays 0.
	EXPECT_EQ(file.markers[0]->length, 0);

	ASSERT_NE(file.sampler, nullptr);
	EXPECT_EQ(file.sampler->midiUnityNote, 60);
	ASSERT_EQ(file.sampler->loops.count(), 1);
	EXPECT_EQ(file.sampler->loops[0].start, 100);
	EXPECT_EQ(file.sampler->loops[0].end, 2999);
	EXPECT_EQ(file.sampler->loops[0].type, 0);

	ASSERT_NE(file.broadcast, nullptr);
	EXPECT_EQ(narrow(file.broadcast->description), "Broadcast description");
	EXPECT_EQ(narrow(file.broadcast->originator), "Originator");
	EXPECT_EQ(narrow(file.broadcast->originatorReference), "REF-42");
	EXPECT_EQ(narrow(file.broadcast->originationDate), "2024-05-06");
	EXPECT_EQ(narrow(file.broadcast->originationTime), "12:34:56");
	EXPECT_EQ(file.broadcast->timeReference, 44100u);
	EXPECT_EQ(narrow(file.broadcast->codingHistory),
		std::string(history) + "A=PCM,F=44100,W=16,M=stereo,T=" + version + "\r\n");
	// Closing clears the sampler, the broadcast data and the markers, so they have to be checked
	// before this line.
	EXPECT_EQ(takeErrorText(file.close()), "");
	EXPECT_EQ(file.sampler, nullptr);
	EXPECT_EQ(file.broadcast, nullptr);
	EXPECT_EQ(file.markers.count(), 0);
}

TEST(CWaveFile, CuePointsLabelsAndRegions)
{
	// The adtl list comes before the cue chunk: labels still attach.
	const CChunk adtl{"LIST", listBody("adtl",
		{{"labl", lablBody(1, "First")}, {"labl", lablBody(7, "nobody")}, {"ltxt", ltxtBody(2, 48000)},
			{"ltxt", ltxtBody(1, 999, "note")}, {"labl", CByteBuilder().le32(3).u8(0).data()},
			{"labl", lablBody(4, "Twin")}, {"ltxt", ltxtBody(4, 10)}})};
	// Of these six points, id 9 refers to "slnt" instead of "data" and gives no marker, which
	// leaves five. Id 4 appears twice on purpose. In the list above, label 7 has no cue point and
	// must be dropped without an error.
	const CChunk cue{"cue ", cueBody({{1, 1000, "data", 1000}, {2, 0, "data", 2500}, {9, 50, "slnt", 50},
		{3, 7, "data", 0}, {4, 20, "data", 20}, {4, 30, "data", 30}})};
	const CChunk info{"LIST", listBody("INFO", {{"INAM", text("Title")}, {"IART", text("Someone")}, {"ICMT", text("x", false)}})};
	const CChunk exif{"LIST", listBody("exif", {{"ecor", text("Maker")}})};
	// Metadata stands on both sides of the data chunk, so the reader can't stop once it has the
	// samples. The "exif" list must pass without a message.
	COpened o = openBytes(riffFile({kFmt, adtl, info, kData, cue, exif}));
	ASSERT_EQ(o.error, "");
	EXPECT_EQ(skipped(*o.file), "");
	const auto& markers = o.file->markers;
	ASSERT_EQ(markers.count(), 5);
	// Position and sample offset are frames; a position of 0 falls back to the sample offset.
	EXPECT_EQ(markers[0]->position, 1000);
	EXPECT_EQ(markers[0]->sampleOffset, 1000);
	EXPECT_EQ(narrow(markers[0]->label), "First");
	EXPECT_EQ(markers[0]->length, 0);
	EXPECT_EQ(markers[1]->position, 2500);
	EXPECT_EQ(markers[1]->length, 48000);
	// Position 7 is used although the sample offset is 0; only a position of 0 makes the offset
	// count.
	EXPECT_EQ(markers[2]->id, 3);
	EXPECT_EQ(markers[2]->position, 7);
	EXPECT_TRUE(markers[2]->label.isEmpty());
	// When two points share an id, the label and the range go to the first one, and the second
	// stays without either.
	EXPECT_EQ(narrow(markers[3]->label), "Twin");
	EXPECT_EQ(markers[3]->length, 10);
	EXPECT_TRUE(markers[4]->label.isEmpty());
	EXPECT_EQ(markers[4]->length, 0);
	for (const CWaveMarker* m : markers)
		EXPECT_EQ(m->chunkId, 0x61746164);
	EXPECT_EQ(narrow(o.file->infoName), "Title");
	EXPECT_EQ(narrow(o.file->infoComment), "x");
	ASSERT_NE(o.file->infoExtra.findValue(CString("IART")), nullptr);
	// Only IART lands here, as INAM and ICMT have their own fields.
	EXPECT_EQ(o.file->infoExtra.count(), 1);
	expectSamplesIntact(*o.file);
}

TEST(CWaveFile, SamplerAndBroadcastChunks)
{
	std::vector<std::uint8_t> smpl = smplBody(2, 3, 2, 3);
	// Marks the last of the 3 sampler data bytes. It comes back at index 2 only if both loops
	// before it were read in full.
	smpl[smpl.size() - 1] = 0x7E;
	COpened o = openBytes(riffFile({kFmt, {"bext", bextBody("")}, kData, {"smpl", smpl}}));
	ASSERT_EQ(o.error, "");
	ASSERT_NE(o.file->sampler, nullptr);
	EXPECT_EQ(o.file->sampler->manufacturer, 1);
	EXPECT_EQ(o.file->sampler->samplePeriod, 22675);
	ASSERT_EQ(o.file->sampler->loops.count(), 2);
	EXPECT_EQ(o.file->sampler->loops[1].cuePointId, 1);
	EXPECT_EQ(o.file->sampler->loops[1].end, 2999);
	ASSERT_EQ(o.file->sampler->samplerSpecificData.size(), 3);
	EXPECT_EQ(o.file->sampler->samplerSpecificData[2], 0x7E);
	const CWaveBroadcastData* b = o.file->broadcast;
	ASSERT_NE(b, nullptr);
	// 256 bytes without a NUL keep every character.
	EXPECT_EQ(b->description.length(), 256);
	EXPECT_EQ(narrow(b->originator), "origin");
	EXPECT_TRUE(b->originatorReference.isEmpty());
	EXPECT_EQ(narrow(b->originationDate), "2024-05-06");
	// The time reference is stored as two halves: the high word 1 and the low word 0x89ABCDEF make
	// 0x189ABCDEF.
	EXPECT_EQ(b->timeReference, 0x189ABCDEFu);
	EXPECT_EQ(b->version, 2);
	EXPECT_EQ(b->umid[63], 63);
	EXPECT_EQ(b->loudnessAndReserved[0], 200);
	// The bytes count down from 200, so the last of the 190 is 200 - 189 = 11. Together with index
	// 0 this pins down both ends of the field.
	EXPECT_EQ(b->loudnessAndReserved[189], 11);
	EXPECT_TRUE(b->codingHistory.isEmpty());

	// 8192 loops are accepted when the chunk holds them.
	COpened many = openBytes(riffFile({kFmt, kData, {"smpl", smplBody(8192, 0, 8192, 0)}}));
	ASSERT_EQ(many.error, "");
	ASSERT_NE(many.file->sampler, nullptr);
	EXPECT_EQ(many.file->sampler->loops.count(), 8192);
}

TEST(CWaveFile, Wave64Metadata)
{
	const std::vector<std::uint8_t> fmt = fmtBody(1, 2, 44100, 4, 16);
	CByteBuilder summary;
	const std::vector<std::uint8_t> name = utf16(u"Name\u00e9");
	const std::vector<std::uint8_t> artist = utf16(u"\u4e2d\u6587");
	// A Wave64 summary is a count, then for each text a four-character code, its size in bytes and
	// its UTF-16 units. No padding is written between entries.
	summary.le32(2).tag("INAM").le32(static_cast<std::uint32_t>(name.size())).bytes(name);
	summary.tag("IART").le32(static_cast<std::uint32_t>(artist.size())).bytes(artist);
	// Each marker tests one thing: a negative length, a character that needs a wide string, a
	// surrogate pair, a NUL inside the text, and a lone surrogate.
	const std::vector<std::uint8_t> markers = wave64MarkersBody({{5, 100, -5, u"A\u00e9"},
		{6, 200, 300, u"x\u4e2dy"}, {7, 300, 0, u"\U0001F600!"}, {8, 400, 0, std::u16string(u"a\0b", 3)},
		{9, 500, 0, u"\xD800z"}});
	COpened o = openBytes(wave64File({wave64Chunk("fmt ", fmt), wave64Chunk("data", rampSamples(8, 2)),
		wave64Summary(summary.data()), wave64Markers(markers)}));
	ASSERT_EQ(o.error, "");
	EXPECT_EQ(skipped(*o.file), "");
	// The accented letter U+00E9 fits a narrow string, so the text is not widened. The Chinese
	// artist name below does need a wide one.
	EXPECT_FALSE(o.file->infoName.isWide());
	EXPECT_EQ(o.file->infoName.length(), 5);
	EXPECT_EQ(o.file->infoName.charAt(4), U'\u00e9');
	const CString* wide = o.file->infoExtra.findValue(CString("IART"));
	ASSERT_NE(wide, nullptr);
	EXPECT_TRUE(wide->isWide());
	EXPECT_EQ(wide->charAt(0), U'\u4e2d');

	const auto& list = o.file->markers;
	ASSERT_EQ(list.count(), 5);
	EXPECT_EQ(list[0]->id, 5);
	EXPECT_EQ(list[0]->position, 100);
	// The stored length was -5, and a negative length is read as 0.
	EXPECT_EQ(list[0]->length, 0);
	EXPECT_FALSE(list[0]->label.isWide());
	EXPECT_EQ(list[0]->label.length(), 2);
	EXPECT_EQ(list[0]->label.charAt(1), U'\u00e9');
	EXPECT_EQ(list[1]->length, 300);
	// One character outside the narrow range makes the whole label wide.
	EXPECT_TRUE(list[1]->label.isWide());
	EXPECT_EQ(list[1]->label.charAt(1), U'\u4e2d');
	// A surrogate pair is one code point.
	EXPECT_TRUE(list[2]->label.isWide());
	ASSERT_EQ(list[2]->label.length(), 2);
	EXPECT_EQ(list[2]->label.charAt(0), U'\U0001F600');
	// The label ends at its NUL, although its stored size covers the "b" behind it.
	EXPECT_EQ(narrow(list[3]->label), "a");
	ASSERT_EQ(list[4]->label.length(), 2);
	// A lone surrogate becomes the replacement character, and the "z" after it is kept.
	EXPECT_EQ(list[4]->label.charAt(0), U'\uFFFD');
	expectSamplesIntact(*o.file);
}

// Limits and damage: the chunk is skipped with its message, the file stays readable.
TEST(CWaveFile, DamagedMetadataIsSkipped)
{
	// One byte more than 131072 (2^17). The UTF-16 text below has 65537 units and so 131074 bytes,
	// which is the length its message shows.
	std::vector<std::uint8_t> bigText(131073, 'a');
	std::vector<std::uint8_t> bigUtf16 = utf16(std::u16string(65537, u'b'));
	CByteBuilder bigSummary;
	bigSummary.le32(1).tag("INAM").le32(static_cast<std::uint32_t>(bigUtf16.size())).bytes(bigUtf16);
	CByteBuilder cueCount;
	// All 65537 records of 24 bytes are really there, so the message has to come from the count
	// and not from missing data.
	cueCount.le32(65537).zeros(65537 * 24);
	struct Case
	{
		const char* name;
		std::vector<std::uint8_t> bytes;
		std::string message;
	};
	const std::vector<std::uint8_t> goodCue = cueBody({{1, 10, "data", 10}});
	// Two kinds of damage. Some cases pass a limit with all the bytes present, such as 8193 loops
	// where SamplerAndBroadcastChunks reads 8192. Others claim more than they hold: two cue points
	// need 2 * 24 = 48 bytes and find 36, and an INFO text claims 100 bytes and finds the 2 of "a"
	// and its NUL.
	const Case cases[] = {
		{"8193 loops", riffFile({kFmt, kData, {"smpl", smplBody(8193, 0, 8193, 0)}}),
			"Invalid or unsupported number of sample loops detected (c=8193)."},
		{"sampler data", riffFile({kFmt, kData, {"smpl", smplBody(0, 1048577, 0, 1048577)}}),
			"Invalid or unsupported sampler data detected (l=1048577)."},
		{"loops beyond chunk", riffFile({kFmt, kData, {"smpl", smplBody(3, 0, 2, 0)}}),
			"Data composition error (left 48, required 72)."},
		{"INFO text", riffFile({kFmt, kData, {"LIST", listBody("INFO", {{"INAM", bigText}})}}),
			"Invalid or unsupported textual string detected (l=131073)."},
		{"label", riffFile({kFmt, kData, {"cue ", goodCue}, {"LIST", listBody("adtl", {{"labl", CByteBuilder().le32(1).bytes(bigText).data()}})}}),
			"Invalid or unsupported textual string detected (l=131073)."},
		{"coding history", riffFile({kFmt, kData, {"bext", bextBody(std::string(131073, 'h'))}}),
			"Invalid or unsupported textual string detected (l=131073)."},
		{"short bext", riffFile({kFmt, kData, {"bext", std::vector<std::uint8_t>(601, 'x')}}),
			"Data composition error (left 601, required 602)."},
		{"cue count", riffFile({kFmt, kData, {"cue ", cueCount.data()}}),
			"Invalid or unsupported number of cue points detected (c=65537)."},
		{"cue beyond chunk", riffFile({kFmt, kData, {"cue ", CByteBuilder().le32(2).zeros(36).data()}}),
			"Data composition error (left 36, required 48)."},
		{"INFO text beyond LIST", riffFile({kFmt, kData, {"LIST", CByteBuilder().tag("INFO").tag("INAM").le32(100).bytes(text("a")).data()}}),
			"Data composition error (left 2, required 100)."},
		{"chunk beyond RIFF", [] {
			 // The LIST is the last chunk, and its body is "INFO" (4), the INAM header (8) and the
			 // text with NUL (2), 14 bytes in all. Its little-endian size field therefore begins
			 // 18 bytes before the end, with the high byte at 15.
			 std::vector<std::uint8_t> b = riffFile({kFmt, kData, {"LIST", listBody("INFO", {{"INAM", text("x")}})}});
			 // The LIST size, 14, becomes 0x7FFFFFFF.
			 b[b.size() - 18] = b[b.size() - 17] = b[b.size() - 16] = 0xFF;
			 b[b.size() - 15] = 0x7F;
			 return b;
		 }(),
			"Data composition error"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		COpened o = openBytes(c.bytes);
		ASSERT_EQ(o.error, "");
		// The message is searched for within all skipped errors, so further messages would not
		// fail the case.
		EXPECT_TRUE(contains(skipped(*o.file), c.message)) << skipped(*o.file);
		EXPECT_EQ(o.file->sampler, nullptr);
		EXPECT_EQ(o.file->broadcast, nullptr);
		EXPECT_TRUE(o.file->infoName.isEmpty());
		// In the label case the cue chunk itself is good, so its marker stays and only the text is
		// missing.
		for (const CWaveMarker* m : o.file->markers)
			EXPECT_TRUE(m->label.isEmpty());
		expectSamplesIntact(*o.file);
	}

	const std::vector<std::uint8_t> fmt = fmtBody(1, 2, 44100, 4, 16);
	COpened w64 = openBytes(wave64File({wave64Chunk("fmt ", fmt), wave64Chunk("data", rampSamples(8, 2)),
		wave64Summary(bigSummary.data()),
		wave64Markers(CByteBuilder().le32(65537).data()),
		wave64Markers(wave64MarkersBody({{1, 1, 0, u"ok"}, {2, 2, 0, std::u16string(65537, u'c')}}))}));
	ASSERT_EQ(w64.error, "");
	const std::string w64Skipped = skipped(*w64.file);
	// The name and the second marker chunk's label both have this length, so the message alone
	// can't tell which was refused. The empty name and the marker count of 0 show that both were.
	EXPECT_TRUE(contains(w64Skipped, "Invalid or unsupported textual string detected (l=131074)."));
	// This chunk holds nothing but its count. Getting this message instead of one about missing
	// data shows that the count is checked before any record is read.
	EXPECT_TRUE(contains(w64Skipped, "Invalid or unsupported number of markers detected (c=65537)."));
	EXPECT_TRUE(w64.file->infoName.isEmpty());
	// The damaged marker chunk takes back the marker it had read.
	EXPECT_EQ(w64.file->markers.count(), 0);

	COpened aiff = openBytes(aiffFile({{"COMM", commBody(1, 1, 8, 8000)}, {"NAME", bigText}, {"AUTH", text("Me")},
		{"SSND", ssndBody({0x40})}}));
	ASSERT_EQ(aiff.error, "");
	EXPECT_TRUE(contains(skipped(*aiff.file), "Invalid or unsupported textual string detected (l=131073)."));
	EXPECT_TRUE(aiff.file->infoName.isEmpty());
	// The author chunk comes after the refused name chunk, so reading it shows that the reader
	// went on with the next chunk.
	EXPECT_EQ(narrow(aiff.file->infoEngineer), "Me");
}

// Opens two streams in turn with one CWaveFile and no close between them. The second file has only
// a cue chunk, so a sampler or INFO text found afterwards would be left over from the first.
TEST(CWaveFile, OpeningAgainStartsWithoutOldMetadata)
{
	CTestMemoryStream first(riffFile({kFmt, kData, {"cue ", cueBody({{1, 5, "data", 5}})}, {"smpl", smplBody(0, 0, 0, 0)},
		{"LIST", listBody("INFO", {{"IART", text("Old")}})}}));
	CTestMemoryStream second(riffFile({kFmt, kData, {"cue ", cueBody({{2, 6, "data", 6}})}}));
	CWaveFile file;
	ASSERT_EQ(takeErrorText(file.openFile(&first)), "");
	ASSERT_EQ(file.markers.count(), 1);
	ASSERT_NE(file.sampler, nullptr);
	ASSERT_EQ(takeErrorText(file.openFile(&second)), "");
	ASSERT_EQ(file.markers.count(), 1);
	EXPECT_EQ(file.markers[0]->id, 2);
	EXPECT_EQ(file.sampler, nullptr);
	EXPECT_EQ(file.infoExtra.count(), 0);
}

// Seeded damage to the metadata chunks behind the samples: opening always succeeds and the
// samples stay as they were (run under AddressSanitizer).
TEST(CWaveFile, FuzzMetadataChunks)
{
	const std::vector<std::uint8_t> cue = cueBody({{1, 3, "data", 3}, {2, 0, "data", 5}, {3, 1, "slnt", 1}});
	const std::vector<std::uint8_t> adtl =
		listBody("adtl", {{"labl", lablBody(1, "one")}, {"ltxt", ltxtBody(2, 4)}, {"labl", lablBody(2, "two")}});
	const std::vector<std::uint8_t> info = listBody("INFO", {{"INAM", text("Name")}, {"IART", text("Art")}});
	const std::vector<std::uint8_t> fmt = fmtBody(1, 2, 44100, 4, 16);
	CByteBuilder summary;
	const std::vector<std::uint8_t> name = utf16(u"N\u4e2d");
	summary.le32(1).tag("INAM").le32(static_cast<std::uint32_t>(name.size())).bytes(name);
	struct CSeed
	{
		std::vector<std::uint8_t> bytes;
		// Offset of the first byte that may be damaged. Everything before it, the file header, the
		// format and the samples, stays as built, which is why opening must always succeed.
		std::size_t metadataStart;
	};
	std::vector<CSeed> seeds;
	// The same file without metadata, built only for its length. That length is where the metadata
	// of the full file begins, as long as its chunks come after fmt and data in the same order.
	const std::vector<std::uint8_t> head = riffFile({kFmt, kData});
	seeds.push_back({riffFile({kFmt, kData, {"cue ", cue}, {"LIST", adtl}, {"LIST", info}, {"smpl", smplBody(2, 5, 2, 5)},
						 {"bext", bextBody("A=PCM\r\n")}}),
		head.size()});
	const std::vector<std::uint8_t> w64Head = wave64File({wave64Chunk("fmt ", fmt), wave64Chunk("data", rampSamples(8, 2))});
	seeds.push_back({wave64File({wave64Chunk("fmt ", fmt), wave64Chunk("data", rampSamples(8, 2)), wave64Summary(summary.data()),
						 wave64Markers(wave64MarkersBody({{1, 2, 3, u"m\u00e9"}, {2, 4, -1, u"\xD83D\xDE00"}}))}),
		w64Head.size()});
	// A fixed seed makes each run produce the same damage, so a reported iteration number can be
	// reproduced. Adding or moving a draw changes all the cases after it.
	std::mt19937 random(77031);
	for (int iteration = 0; iteration < 4000; ++iteration)
	{
		// Takes the RIFF and the Wave64 seed in turn.
		const CSeed& seed = seeds[iteration % seeds.size()];
		std::vector<std::uint8_t> bytes = seed.bytes;
		const int mutations = 1 + static_cast<int>(random() % 8);
		// mutateAt is given the vector itself and may change its length, so the size is looked at
		// again before each round. Once no metadata is left the loop ends, which also keeps the
		// modulo below from dividing by zero.
		for (int m = 0; m < mutations && bytes.size() > seed.metadataStart; ++m)
		{
			const std::size_t at = seed.metadataStart + random() % (bytes.size() - seed.metadataStart);
			mutateAt(bytes, at, random);
		}
		CTestMemoryStream stream(bytes);
		CWaveFile file;
		ASSERT_EQ(takeErrorText(file.openFile(&stream)), "") << "iteration " << iteration;
		// A damaged count must not bring in more markers than the reader's own limit.
		ASSERT_LE(file.markers.count(), CWaveFile::kMaxMarkers);
		expectSamplesIntact(file);
	}

	// Changes in place inside a sampler chunk's body keep its size true: the reader gets to the
	// loop records and the sampler data behind them.
	const std::vector<std::uint8_t> smplHead = riffFile({kFmt, kData});
	const std::vector<std::uint8_t> sampler = riffFile({kFmt, kData, {"smpl", smplBody(3, 7, 3, 7)}});
	// Skips the chunk's code and size, 4 bytes each, so neither is ever changed.
	const std::size_t bodyStart = smplHead.size() + 8;
	int loopsRead = 0;
	for (int iteration = 0; iteration < 2000; ++iteration)
	{
		std::vector<std::uint8_t> bytes = sampler;
		const int mutations = 1 + static_cast<int>(random() % 4);
		// Only bytes from bodyStart on are drawn. That includes the loop count and data size in
		// the fixed part, so the header may claim more or less than the chunk holds.
		for (int m = 0; m < mutations; ++m)
			mutateInPlace(bytes, bodyStart + random() % (bytes.size() - bodyStart), random);
		CTestMemoryStream stream(bytes);
		CWaveFile file;
		ASSERT_EQ(takeErrorText(file.openFile(&stream)), "") << "sampler iteration " << iteration;
		expectSamplesIntact(file);
		// A damaged count can get the whole chunk skipped, which leaves no sampler to check.
		if (file.sampler != nullptr)
		{
			// What follows the fixed 36 bytes never reads past the chunk's 79 bytes.
			ASSERT_LE(file.sampler->loops.count() * 24 + file.sampler->samplerSpecificData.size(), 79);
			loopsRead += file.sampler->loops.count();
		}
	}
	// The undamaged chunk has 3 loops. A total over 1000 in 2000 rounds proves that many files got
	// as far as the loop records, so the size check above was not passed merely by skipping.
	EXPECT_GT(loopsRead, 1000);
}

} // namespace
} // namespace ZEM_UNITY_ID

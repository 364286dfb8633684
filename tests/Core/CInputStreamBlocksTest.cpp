/*
 * Checks two compressed block formats in both directions: blocks are compared byte by byte, read
 * back through several streams, damaged, mutated at random and exchanged with Python's zlib. A
 * zlib block holds an id, the inflated size, a check value and a zlib stream; a Vrex block has a
 * second size field for its compressed data. The helpers keep blocks as plain byte vectors, so a
 * test can cut, join or patch them before a stream reads them. Errors arrive as chains that the
 * caller has to release, and null means success.
 */
#include "Core/CErrorChain.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ByteSourceStream.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <zlib.h>

namespace ZEM_UNITY_ID {
namespace {

using zem::CBuffer;
using zem::CErrorChain;
using zem::CInputStream;
using zem::CString;
using zem::CWriteSeqBuffer;
using zem::test::CByteSourceStream;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Low byte first, so the id stands in a block as the letters "aprs"; as a number it is the
// 1936879713 seen in the messages below. The cast keeps the top shift unsigned.
constexpr std::uint32_t kAprs = 'a' | 'p' << 8 | 'r' << 16 | std::uint32_t('s') << 24;

CBuffer<std::uint8_t> bufferOf(const Bytes& bytes)
{
	CBuffer<std::uint8_t> buffer;
	buffer.reset(static_cast<std::int32_t>(bytes.size()));
	std::copy(bytes.begin(), bytes.end(), buffer.data());
	return buffer;
}

Bytes bytesOf(const CBuffer<std::uint8_t>& buffer)
{
	return Bytes(buffer.data(), buffer.data() + buffer.size());
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value.
Bytes zlibBlock(const Bytes& data, std::uint32_t id = kAprs)
{
	CWriteSeqBuffer sink;
	EXPECT_EQ(sink.writeCompressedData(bufferOf(data), id), nullptr);
	CBuffer<std::uint8_t> out;
	sink.takeData(out);
	return bytesOf(out);
}

Bytes vrexBlock(const Bytes& data, std::uint32_t id = 0)
{
	CWriteSeqBuffer sink;
	EXPECT_EQ(sink.writeCompressedDataVrex(bufferOf(data), id), nullptr);
	CBuffer<std::uint8_t> out;
	sink.takeData(out);
	return bytesOf(out);
}

// Writes low byte first whatever the machine's own order. The four bytes from the given index must
// already exist.
void put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
	for (int i = 0; i < 4; ++i)
		bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Header with the given size fields and a matching check value.
Bytes header(std::uint32_t id, std::vector<std::uint32_t> sizes)
{
	// Id, sizes and check value take four bytes each: 12 bytes for one size, 16 for two.
	Bytes bytes(4 + 4 * sizes.size() + 4);
	put32(bytes, 0, id);
	for (std::size_t i = 0; i < sizes.size(); ++i)
		put32(bytes, 4 + 4 * i, sizes[i]);
	// The check value covers only the size fields, not the id or the data. Forged sizes therefore
	// pass the header check if this is computed again.
	put32(bytes, 4 + 4 * sizes.size(), static_cast<std::uint32_t>(adler32(1, bytes.data() + 4, static_cast<uInt>(4 * sizes.size()))));
	return bytes;
}

Bytes operator+(Bytes a, const Bytes& b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// About one byte in five is random and the others come in runs of seven equal values, so the data
// compresses but not trivially. The same seed gives the same bytes in every run.
Bytes patterned(std::size_t size, unsigned seed)
{
	std::mt19937 random(seed);
	Bytes bytes(size);
	for (std::size_t i = 0; i < size; ++i)
		bytes[i] = static_cast<std::uint8_t>(random() % 5 == 0 ? random() : i / 7);
	return bytes;
}

// Takes over the chain and releases it, so the caller must not touch it afterwards. Null gives an
// empty list, which callers have to rule out before they look at the first line.
std::vector<std::string> linesOf(CErrorChain* chain)
{
	std::vector<std::string> lines;
	if (chain == nullptr)
		return lines;
	for (int i = 0; i < chain->lineCount(); ++i)
	{
		CString narrow = chain->line(i).toNarrow();
		lines.emplace_back(narrow.c_str(), static_cast<std::size_t>(narrow.length()));
	}
	CErrorChain::release(chain);
	return lines;
}

enum class Form
{
	zlib,
	vrex
};

// Lets the table and the random test drive both formats by one call. The chain returned belongs to
// the caller.
CErrorChain* readBlock(Form form, CInputStream& stream, CBuffer<std::uint8_t>& target, std::uint32_t id)
{
	return form == Form::zlib ? stream.readCompressedData(target, id) : stream.readCompressedDataVrex(target, id);
}

// The process id keeps test runs that share the temporary folder from overwriting each other's
// files.
std::string tempPath(const char* name)
{
	return ::testing::TempDir() + "zem_blocks_" + std::to_string(getpid()) + "_" + name;
}

void writeFile(const std::string& path, const Bytes& bytes)
{
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stream buffer iterators take the raw bytes; formatted reading would skip those that look like
// white space.
Bytes readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool havePython()
{
	// The shell's lookup exits with 0 only if it finds the command; its output is discarded.
	return std::system("command -v python3 >/dev/null 2>&1") == 0;
}

} // namespace

TEST(COutputStream, CompressedDataEmptyBlockBytes)
{
	const Bytes block = zlibBlock({});
	// Id, size 0 and the check value 0x00040001: over four zero bytes Adler-32 keeps its low half
	// at 1 and adds that to the high half four times. Then follow the zlib header 78 5E, an empty
	// final block 03 00 and the Adler-32 of no data, 1, which zlib stores high byte first.
	EXPECT_EQ(block, (Bytes{'a', 'p', 'r', 's', 0, 0, 0, 0, 0x01, 0x00, 0x04, 0x00, 0x78, 0x5E, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
	CByteSourceStream source(block);
	// Starts with three bytes to show that an empty block clears what the target held.
	CBuffer<std::uint8_t> back = bufferOf({1, 2, 3});
	EXPECT_EQ(source.readCompressedData(back, kAprs), nullptr);
	EXPECT_EQ(back.size(), 0);
}

TEST(COutputStream, CompressedDataVrexBytes)
{
	// Empty data has no compressed bytes at all, so the block is just the 16-byte header. Eight
	// zero bytes of sizes give the check value 0x00080001.
	EXPECT_EQ(vrexBlock({}, kAprs), (Bytes{'a', 'p', 'r', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x08, 0x00}));
	// Sizes 3 and 8 give the check value 0x0040000C: the low half is 1 + 3 + 8 = 12, and the high
	// half, the sum of its running values, is 4 * 4 + 12 * 4 = 64.
	EXPECT_EQ(vrexBlock({'a', 'b', 'c'}),
		(Bytes{0, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0, 0x0C, 0x00, 0x40, 0x00, 0x25, 0x03, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00}));
}

// Vrex blocks consume exactly their bytes, so a record after one reads correctly, both when
// the data is copied out and when it is decoded in place.
TEST(CInputStream, CompressedDataRoundTrips)
{
	for (std::size_t size : {0u, 1u, 3u, 100u, 4096u, 70000u, 300001u})
	{
		const Bytes data = patterned(size, static_cast<unsigned>(size));
		// The limits run from a few bytes to more than any block here; the result must not depend
		// on them.
		for (std::int32_t piece : {7, 32768, 1 << 30})
		{
			CByteSourceStream source(zlibBlock(data), piece);
			CBuffer<std::uint8_t> back;
			ASSERT_EQ(source.readCompressedData(back, kAprs), nullptr) << size;
			EXPECT_EQ(bytesOf(back), data);
		}
		for (bool direct : {false, true})
		{
			CWriteSeqBuffer sink;
			ASSERT_EQ(sink.writeCompressedDataVrex(bufferOf(data), 0), nullptr);
			ASSERT_EQ(sink.writeString(CString("after")), nullptr);
			CBuffer<std::uint8_t> stored;
			sink.takeData(stored);
			CByteSourceStream source(bytesOf(stored), 1 << 30, direct);
			CBuffer<std::uint8_t> back;
			ASSERT_EQ(source.readCompressedDataVrex(back, 0), nullptr) << size;
			EXPECT_EQ(bytesOf(back), data);
			CString after;
			ASSERT_EQ(source.readString(after), nullptr);
			EXPECT_EQ(CString::compare(after, CString("after")), 0);
		}
	}
}

// The framework's own readers: a file, and an embedded resource whose Vrex data is decoded in
// place. A record after the Vrex block reads correctly from both.
TEST(CInputStream, CompressedDataFromFileAndResource)
{
	const Bytes data = patterned(5000, 6);
	CWriteSeqBuffer sink;
	// The zlib block comes last because its header does not give its compressed length, while the
	// Vrex block and the string are read in sequence before it.
	ASSERT_EQ(sink.writeCompressedDataVrex(bufferOf(data), 0), nullptr);
	ASSERT_EQ(sink.writeString(CString("next")), nullptr);
	ASSERT_EQ(sink.writeCompressedData(bufferOf(data), kAprs), nullptr);
	CBuffer<std::uint8_t> stored;
	sink.takeData(stored);

	zem_test::TempFolder folder;
	writeFile(folder.file("blocks.bin"), bytesOf(stored));
	zem::CFileReader file;
	ASSERT_EQ(file.open(folder.string("blocks.bin")), nullptr);
	zem::CMemoryReaderStatic resource(stored.data(), stored.size());
	// The casts give both pointers one type, which the braced list needs.
	for (CInputStream* stream : {static_cast<CInputStream*>(&file), static_cast<CInputStream*>(&resource)})
	{
		CBuffer<std::uint8_t> back;
		ASSERT_EQ(stream->readCompressedDataVrex(back, 0), nullptr);
		EXPECT_EQ(bytesOf(back), data);
		CString next;
		ASSERT_EQ(stream->readString(next), nullptr);
		EXPECT_EQ(CString::compare(next, CString("next")), 0);
		// The target still holds the first result, so this also shows that a read replaces earlier
		// content.
		ASSERT_EQ(stream->readCompressedData(back, kAprs), nullptr);
		EXPECT_EQ(bytesOf(back), data);
	}

	// A resource that ends inside the Vrex data is not decoded past its end.
	zem::CMemoryReaderStatic cut(stored.data(), 40);
	// Forty bytes are the 16-byte header and only 24 bytes of data, so the refusal concerns the
	// data and not the header.
	CBuffer<std::uint8_t> back;
	const std::vector<std::string> lines = linesOf(cut.readCompressedDataVrex(back, 0));
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines[0].rfind("Length ", 0), 0u) << lines[0];
}

// Each case spoils one thing in an otherwise valid block and names the message expected. Where a
// later check is the target, the header gets a matching check value, or the reader would stop at
// the header.
TEST(CInputStream, CompressedDataDamagedBlocks)
{
	const Bytes good = zlibBlock(patterned(1000, 1));
	const Bytes small = zlibBlock({1, 2, 3});
	Bytes badData = good;
	// Index 40 lies beyond the 12-byte header, inside the deflated data.
	badData[40] ^= 0x55;
	Bytes badTrailer = small;
	// The last byte belongs to zlib's own check of the inflated data, so the error shows only once
	// everything is inflated.
	badTrailer.back() ^= 1;
	Bytes badSize = good;
	// Index 5 is the second byte of the size: 1000 (0x03E8) becomes 744 (0x02E8). The stored check
	// value 61669612 is reported as expected and the one computed from the altered size, 61473003,
	// as read.
	badSize[5] ^= 1;
	Bytes tooLong = small;
	// Claims two bytes for a block of three and renews the check value, so only the inflating can
	// find the surplus byte.
	put32(tooLong, 4, 2);
	put32(tooLong, 8, static_cast<std::uint32_t>(adler32(1, tooLong.data() + 4, 4)));
	// The zlib stream without its 12-byte header, to be put behind forged headers.
	const Bytes smallData(small.begin() + 12, small.end());

	const Bytes vGood = vrexBlock(patterned(1000, 2));
	Bytes vBadData = vGood;
	// Index 16 is the first byte after the Vrex header, so the header still passes and the decoder
	// has to refuse.
	vBadData[16] = 0x35;
	Bytes vBadSize = vGood;
	// Index 9 lies in the second size field, the compressed size.
	vBadSize[9] ^= 1;
	const Bytes abcData{0x25, 0x03, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00};

	struct CCase
	{
		const char* name;
		Form form;
		Bytes bytes;
		std::string message;
	};
	// The limit is 268435456 bytes, or 0x10000000, and the oversize cases claim one byte more.
	// Sizes with the top bit set must be reported as large unsigned numbers: 0x80000003 as
	// 2147483651, not as a negative value.
	const CCase cases[] = {
		{"bad id", Form::zlib, zlibBlock({1}, kAprs + 1),
			"Invalid ID encountered when reading compressed data (expected 1936879713, read 1936879714)."},
		{"altered size", Form::zlib, badSize, "Invalid CRC encountered when reading compressed data (expected 61669612, read 61473003)."},
		{"header cut", Form::zlib, Bytes(good.begin(), good.begin() + 10), "@"},
		{"data cut", Form::zlib, Bytes(good.begin(), good.end() - 20), "Premature end of file."},
		{"trailer cut", Form::zlib, Bytes(small.begin(), small.end() - 2), "Premature end of file."},
		{"damaged data", Form::zlib, badData, "zlib inflate error -3 (@"},
		{"bad data check", Form::zlib, badTrailer, "zlib inflate error -3 (incorrect data check)."},
		{"more data than its size", Form::zlib, tooLong, "The compressed data holds more bytes than expected."},
		{"size with top bit", Form::zlib, header(kAprs, {0x80000000u}) + smallData,
			"Invalid size 2147483648 encountered when reading compressed data (at most 268435456 bytes)."},
		{"oversize", Form::zlib, header(kAprs, {0x10000001u}) + smallData,
			"Invalid size 268435457 encountered when reading compressed data (at most 268435456 bytes)."},
		{"vrex bad id", Form::vrex, vrexBlock({1}, 7), "Invalid ID encountered when reading compressed data (expected 0, read 7)."},
		{"vrex altered size", Form::vrex, vBadSize, "Invalid CRC encountered when reading compressed data (expected @"},
		{"vrex unknown format", Form::vrex, vBadData, "Invalid uncompressed data (expected 1000 bytes, read -6)."},
		{"vrex data cut", Form::vrex, Bytes(vGood.begin(), vGood.end() - 1), "Length @"},
		{"vrex trailing garbage", Form::vrex, header(0, {3, 16}) + abcData + Bytes(8, 0xAA), "Invalid uncompressed data (expected 3 bytes, read -@"},
		{"vrex data without size", Form::vrex, header(0, {0, 8}) + abcData, "Invalid uncompressed data (expected 0 bytes, read -1)."},
		{"vrex size without data", Form::vrex, header(0, {3, 0}), "Invalid uncompressed data (expected 3 bytes, read -1)."},
		{"vrex size with top bit", Form::vrex, header(0, {0x80000003u, 8}) + abcData,
			"Invalid sizes encountered when reading compressed data (uncompressed 2147483651, compressed 8)."},
		{"vrex compressed size with top bit", Form::vrex, header(0, {3, 0x80000008u}) + abcData,
			"Invalid sizes encountered when reading compressed data (uncompressed 3, compressed 2147483656)."},
		{"vrex oversize", Form::vrex, header(0, {0x10000001u, 8}) + abcData,
			"Invalid sizes encountered when reading compressed data (uncompressed 268435457, compressed 8)."},
	};
	for (const CCase& c : cases)
		for (bool direct : {false, true})
		{
			CByteSourceStream source(c.bytes, 1 << 30, direct);
			CBuffer<std::uint8_t> target;
			const std::vector<std::string> lines = linesOf(readBlock(c.form, source, target, c.form == Form::zlib ? kAprs : 0));
			// Asserted before the first line is used: a block accepted by mistake gives an empty
			// list. The second line is needed for the place where the error arose.
			ASSERT_GE(lines.size(), 2u) << c.name;
			// A trailing '@' marks a message checked up to there.
			const std::size_t at = c.message.find('@');
			// A message that is only "@" compares two empty strings, so that case accepts any text
			// and checks just the failure and its place.
			if (at == std::string::npos)
				EXPECT_EQ(lines[0], c.message) << c.name;
			else
				EXPECT_EQ(lines[0].substr(0, at), c.message.substr(0, at)) << c.name;
			// The last line has to name the block reader's source even if the error began in a
			// deeper call.
			EXPECT_EQ(lines.back().rfind("Core/CInputStream", 0), 0u) << c.name << ": " << lines.back();
		}
}

TEST(CInputStream, CompressedDataWrongIdConsumesOnlyTheId)
{
	CByteSourceStream source(zlibBlock({1}, kAprs + 1));
	CBuffer<std::uint8_t> target;
	// Only the position matters here, but the chain still has to be released. The size and check
	// value stay unread after a wrong id.
	CErrorChain::release(source.readCompressedData(target, kAprs));
	EXPECT_EQ(source.position(), 4);
}

// Bytes after the end of the zlib stream are not part of the block; the reader leaves them.
TEST(CInputStream, CompressedDataIgnoresBytesAfterTheZlibStream)
{
	// The header has no compressed length, so the reader must find the end from the zlib stream
	// itself.
	CByteSourceStream source(zlibBlock({1, 2, 3}) + Bytes{0xDE, 0xAD});
	CBuffer<std::uint8_t> target;
	EXPECT_EQ(source.readCompressedData(target, kAprs), nullptr);
	EXPECT_EQ(bytesOf(target), (Bytes{1, 2, 3}));
}

// An independent decoder confirms the layout: three little-endian numbers, a check value over
// bytes 4 to 7 only, the zlib header 78 5E and a stream that inflates to the same data.
TEST(CInputStream, CompressedDataInflatesWithPythonZlib)
{
	if (!havePython())
		GTEST_SKIP() << "python3 is not installed";
	const Bytes data = patterned(50000, 9);
	const std::string blockPath = tempPath("ours.bin");
	const std::string dataPath = tempPath("ours.raw");
	writeFile(blockPath, zlibBlock(data));
	writeFile(dataPath, data);
	// The shell passes the script in single quotes, so the Python text inside may use only double
	// quotes. It exits with 0 only if every comparison holds.
	const std::string command = "python3 -c 'import zlib,struct,sys\n"
								"b=open(sys.argv[1],\"rb\").read()\n"
								"d=open(sys.argv[2],\"rb\").read()\n"
								"i,n,c=struct.unpack(\"<III\",b[:12])\n"
								"ok=b[:4]==b\"aprs\" and n==len(d) and c==zlib.adler32(b[4:8]) and b[12:14]==b\"\\x78\\x5e\"\n"
								"sys.exit(0 if ok and zlib.decompress(b[12:])==d else 1)' "
		+ blockPath + " " + dataPath;
	EXPECT_EQ(std::system(command.c_str()), 0);
	std::remove(blockPath.c_str());
	std::remove(dataPath.c_str());
}

TEST(CInputStream, CompressedDataReadsBlocksDeflatedByPython)
{
	if (!havePython())
		GTEST_SKIP() << "python3 is not installed";
	const Bytes data = patterned(40000, 4);
	const std::string dataPath = tempPath("theirs.raw");
	writeFile(dataPath, data);
	// Level 0 stores the data uncompressed and 9 compresses hardest. The level also changes the
	// second byte of the zlib header, so the reader must not insist on the 5E that its own writer
	// produces.
	for (int level : {0, 1, 5, 9})
	{
		const std::string blockPath = tempPath(("theirs" + std::to_string(level) + ".bin").c_str());
		const std::string command = "python3 -c 'import zlib,struct,sys\n"
									"d=open(sys.argv[1],\"rb\").read()\n"
									"s=struct.pack(\"<I\",len(d))\n"
									"open(sys.argv[2],\"wb\").write(b\"aprs\"+s+struct.pack(\"<I\",zlib.adler32(s))+zlib.compress(d,"
			+ std::to_string(level) + "))' " + dataPath + " " + blockPath;
		ASSERT_EQ(std::system(command.c_str()), 0);
		CByteSourceStream source(readFile(blockPath), 4096);
		CBuffer<std::uint8_t> back;
		EXPECT_EQ(source.readCompressedData(back, kAprs), nullptr) << level;
		EXPECT_EQ(bytesOf(back), data) << level;
		std::remove(blockPath.c_str());
	}
	std::remove(dataPath.c_str());
}

// Seeded mutations of valid blocks: every reader must end with a result or a chain, never
// touch memory outside its buffers (checked under AddressSanitizer), and a success must hold
// exactly the size the header names.
TEST(CInputStream, CompressedDataFuzzedBlocks)
{
	// The order matters: the first three seeds are zlib blocks and the rest Vrex, and the index
	// chosen below decides the format.
	const Bytes seeds[] = {zlibBlock({}), zlibBlock(patterned(300, 1)), zlibBlock(patterned(2000, 2)), vrexBlock({}),
		vrexBlock({'a', 'b', 'c'}), vrexBlock(patterned(300, 3)), vrexBlock(patterned(2000, 4))};
	// The fixed seed makes each run try the same mutations, so a failure can be repeated.
	std::mt19937 random(20261213);
	int successes = 0;
	for (int round = 0; round < 3000; ++round)
	{
		const std::size_t seedIndex = random() % std::size(seeds);
		const Form form = seedIndex < 3 ? Form::zlib : Form::vrex;
		Bytes bytes = seeds[seedIndex];
		const int mutations = 1 + static_cast<int>(random() % 4);
		// Stops once a cut has left nothing, since the remainder by a size of 0 is undefined.
		for (int m = 0; m < mutations && !bytes.empty(); ++m)
		{
			const std::size_t at = random() % bytes.size();
			switch (random() % 6)
			{
			case 0:
				bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
				break;
			case 1:
				bytes[at] = static_cast<std::uint8_t>(random());
				break;
			case 2:
				// The index is below the size, so this always shortens the block, possibly to
				// nothing.
				bytes.resize(at);
				break;
			case 3:
				bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
				break;
			case 4:
				bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
				break;
			default:
				// New size fields with a valid check value, so the mutation gets past the header.
				if (bytes.size() >= 16)
				{
					// One time in three any 32-bit value, mostly beyond the limit; otherwise below
					// 5000, near the sizes of the seeds.
					const std::uint32_t size = random() % 3 == 0 ? static_cast<std::uint32_t>(random()) : random() % 5000;
					// A zlib header has one size field, at 4; a Vrex header has two, at 4 and 8.
					put32(bytes, 4 + 4 * (random() % (form == Form::zlib ? 1 : 2)), size);
					// The check value follows the size fields, at 8 or 12, and covers just them.
					// The 16 bytes required above are enough for the longer Vrex header.
					const std::size_t fields = form == Form::zlib ? 4 : 8;
					put32(bytes, 4 + fields, static_cast<std::uint32_t>(adler32(1, bytes.data() + 4, static_cast<uInt>(fields))));
				}
			}
		}
		CByteSourceStream source(bytes, 1 + static_cast<std::int32_t>(random() % 600), random() % 2 == 0);
		CBuffer<std::uint8_t> target;
		CErrorChain* error = readBlock(form, source, target, form == Form::zlib ? kAprs : 0);
		if (error == nullptr)
		{
			++successes;
			// Guards the indexing below, which reads the size field at bytes 4 to 7.
			ASSERT_GE(bytes.size(), 8u);
			// Compares with the mutated header, not the seed's, because a changed size may still
			// belong to a block that is accepted.
			EXPECT_EQ(static_cast<std::uint32_t>(target.size()), bytes[4] | bytes[5] << 8 | bytes[6] << 16 | std::uint32_t(bytes[7]) << 24);
		}
		else
		{
			EXPECT_GE(error->lineCount(), 2);
			CErrorChain::release(error);
		}
	}
	// If every round failed, the size comparison would never have run and the test would prove
	// little.
	EXPECT_GT(successes, 0);
}

} // namespace
} // namespace ZEM_UNITY_ID

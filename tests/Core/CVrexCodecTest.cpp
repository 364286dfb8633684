/*
 * Checks the compressor and both decompressors of CVrexCodec with stored streams, damaged streams
 * and round trips. Input built by hex, text, concat or the two generators is packed by compress
 * into a buffer of bound bytes, then read back through decompress, which picks a reader from the
 * header byte, or straight through decode1 and decode2. Sizes and error codes share one signed
 * result, and a value below zero means failure. The random engines have fixed seeds, so a failing
 * input comes back on the next run.
 */
#include "Core/CVrexCodec.h"
#include "support/VrexFuzzCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CVrexCodec;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes hex(const std::string& text)
{
	Bytes bytes;
	std::istringstream in(text);
	std::string pair;
	while (in >> pair)
		bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
	return bytes;
}

Bytes text(const std::string& chars)
{
	return Bytes(chars.begin(), chars.end());
}

Bytes concat(std::initializer_list<Bytes> parts)
{
	Bytes all;
	for (const Bytes& part : parts)
		all.insert(all.end(), part.begin(), part.end());
	return all;
}

Bytes randomBytes(std::mt19937& rng, std::size_t size)
{
	Bytes bytes(size);
	for (auto& byte : bytes)
		byte = static_cast<std::uint8_t>(rng());
	return bytes;
}

// Short random runs, each either new bytes from a small alphabet or a copy of earlier output.
Bytes compressibleBytes(std::mt19937& rng, std::size_t size)
{
	Bytes bytes;
	bytes.reserve(size);
	while (bytes.size() < size)
	{
		const std::size_t run = 1 + rng() % 40;
		if (bytes.size() > 16 && rng() % 3 != 0)
		{
			// A start near the end makes the run overlap its own output: the byte at from + k has
			// been appended by then, so starting at the last byte repeats that byte for the whole
			// run.
			const std::size_t from = rng() % bytes.size();
			for (std::size_t k = 0; k < run && bytes.size() < size; ++k)
				bytes.push_back(bytes[from + k]);
		}
		else
		{
			for (std::size_t k = 0; k < run && bytes.size() < size; ++k)
				bytes.push_back(static_cast<std::uint8_t>('a' + rng() % 6));
		}
	}
	return bytes;
}

Bytes compress(const Bytes& input)
{
	Bytes output(static_cast<std::size_t>(CVrexCodec::bound(static_cast<std::int64_t>(input.size()))));
	const std::int32_t size = CVrexCodec::compress(input.data(), static_cast<std::int32_t>(input.size()), output.data(),
		static_cast<std::int32_t>(output.size()));
	EXPECT_GE(size, 0);
	// A failed call gives a negative result, which the cast would turn into a huge size, so it is
	// raised to 0 first. The caller then goes on with an empty stream and the failure recorded.
	output.resize(static_cast<std::size_t>(std::max(size, 0)));
	return output;
}

// The buffer holds exactly f bytes and is filled with 0xEE first, so a byte the reader never wrote
// can't pass for an expected zero. A negative f gives an empty buffer but reaches the reader
// unchanged, which lets a test ask for its error code.
std::int32_t decode2(const Bytes& data, Bytes& output, std::int32_t f)
{
	output.assign(static_cast<std::size_t>(std::max(f, 0)), 0xEE);
	return CVrexCodec::decompressFormat2(data.data(), static_cast<std::int32_t>(data.size()), output.data(), f);
}

std::int32_t decode1(const Bytes& data, Bytes& output, std::int32_t f)
{
	output.assign(static_cast<std::size_t>(std::max(f, 0)), 0xEE);
	return CVrexCodec::decompressFormat1(data.data(), static_cast<std::int32_t>(data.size()), output.data(), f);
}

// The ASSERT leaves this helper, not the test that called it, so later inputs are still tried.
void expectRoundTrip(const Bytes& input)
{
	const auto n = static_cast<std::int32_t>(input.size());
	const Bytes packed = compress(input);
	EXPECT_LE(static_cast<std::int64_t>(packed.size()), CVrexCodec::bound(n)) << "n=" << n;
	Bytes back(input.size());
	ASSERT_EQ(CVrexCodec::decompress(packed.data(), static_cast<std::int32_t>(packed.size()), back.data(), n), n) << "n=" << n;
	if (back != input)
	{
		const auto mismatch = std::mismatch(back.begin(), back.end(), input.begin());
		ADD_FAILURE() << "n=" << n << " first difference at " << (mismatch.first - back.begin());
	}
}

} // namespace

TEST(CVrexCodec, WriterMatchesStoredExamples)
{
	struct Case
	{
		Bytes input;
		Bytes expected;
	};
	// A count up to 15 fits in the token (0x0F); 16 needs a 0 there and a further byte holding the
	// count minus 16. Streams shorter than 8 bytes are filled up with zeros. The 100 zeros are 9
	// literals, references of 9, 18, 36 and 22 bytes, and 6 final literals: no reference is longer
	// than the output before it, since in this format a copy may not overlap itself.
	const Case cases[] = {
		{text("abc"), hex("25 03 61 62 63 00 00 00")},
		{text("a"), hex("25 01 61 00 00 00 00 00")},
		{text("abcdefghijklmno"), concat({hex("25 0F"), text("abcdefghijklmno")})},
		{text("abcdefghijklmnop"), concat({hex("25 00 00"), text("abcdefghijklmnop")})},
		{Bytes(100, 0), hex("25 49 00 00 00 00 00 00 00 00 00 95 00 9E 04 10 09 10 D0 0E 02 06 00 00 00 00 00 00")},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(compress(c.input), c.expected) << "n=" << c.input.size();
		Bytes back;
		// Decoding the stored stream, not the one just made, keeps a writer error from being
		// cancelled by the same error in the reader.
		EXPECT_EQ(decode2(c.expected, back, static_cast<std::int32_t>(c.input.size())), static_cast<std::int32_t>(c.input.size()));
		EXPECT_EQ(back, c.input);
	}
	EXPECT_EQ(CVrexCodec::compress(nullptr, 0, nullptr, 0), 0);
}

TEST(CVrexCodec, BoundValues)
{
	// The bound does not rise steadily: it is 40 for 20 bytes but 38 for 21, so a buffer sized for
	// one input can't be assumed to do for a shorter one. A negative size counts as empty.
	const std::pair<std::int64_t, std::int64_t> cases[] = {
		{-5, 16}, {0, 16}, {1, 19}, {15, 33}, {16, 34}, {20, 40}, {21, 38}, {100, 122}, {1048576, 1098526}};
	for (const auto& [n, expected] : cases)
		EXPECT_EQ(CVrexCodec::bound(n), expected) << "n=" << n;
	EXPECT_GT(CVrexCodec::bound(INT32_MAX), std::int64_t(INT32_MAX));
}

TEST(CVrexCodec, WriterRefusesTooSmallOutput)
{
	std::mt19937 rng(7);
	for (const Bytes& input : {text("abc"), compressibleBytes(rng, 3000), randomBytes(rng, 3000)})
	{
		const Bytes packed = compress(input);
		const auto n = static_cast<std::int32_t>(input.size());
		// The exact size must do and one byte less must fail. For "abc" the packed size is 8 with
		// its three filling zeros, so 7 bytes are refused although the literals end after 5.
		Bytes exact(packed.size());
		EXPECT_EQ(CVrexCodec::compress(input.data(), n, exact.data(), static_cast<std::int32_t>(exact.size())),
			static_cast<std::int32_t>(packed.size()));
		EXPECT_EQ(exact, packed);
		Bytes shorter(packed.size() - 1);
		EXPECT_EQ(CVrexCodec::compress(input.data(), n, shorter.data(), static_cast<std::int32_t>(shorter.size())),
			CVrexCodec::kOutputOverrun);
	}
}

TEST(CVrexCodec, Format2ReaderResultCodes)
{
	const Bytes zeros = compress(Bytes(100, 0));
	const Bytes first7(zeros.begin(), zeros.begin() + 7);
	const Bytes nearReference = hex("25 51 00 00 00 00 00 00"); // distance 1 before any output
	std::mt19937 rng(3);
	const Bytes longLiteral = compress(randomBytes(rng, 1000)); // one literal block
	struct Case
	{
		const char* name;
		Bytes data;
		std::int32_t f;
		std::int32_t expected;
	};
	const Case cases[] = {
		{"7 bytes", first7, 100, CVrexCodec::kInputTooShort},
		{"first token a reference", nearReference, 8, CVrexCodec::kBadReference},
		{"F one byte short", zeros, 99, CVrexCodec::kOutputOverrun},
		{"F one byte over", zeros, 101, CVrexCodec::kSizeMismatch},
		{"negative F", zeros, -1, CVrexCodec::kUnusableSizes},
		{"literal cut short", Bytes(longLiteral.begin(), longLiteral.end() - 1), 1000, CVrexCodec::kInputTooShort},
		{"literal cut in half", Bytes(longLiteral.begin(), longLiteral.begin() + 500), 1000, CVrexCodec::kInputTooShort},
	};
	for (const Case& c : cases)
	{
		Bytes out;
		EXPECT_EQ(decode2(c.data, out, c.f), c.expected) << c.name;
	}
}

TEST(CVrexCodec, Format2ReaderRejectsMalformedTokens)
{
	// 9 literals carrying distance bit 1, a reference of length 5 or 10, a final block of 6 bytes.
	const Bytes literals = concat({hex("49"), text("abcdefghi")});
	const Bytes tail = concat({hex("06"), text("uvwxyz")});
	struct Case
	{
		const char* name;
		Bytes data;
		std::int32_t f;
		std::int32_t expected;
	};
	// The token 0x49 passes 1 on as the lowest distance bits. 0x91 puts 2 above them, (2 << 2) | 1
	// = 9, which reaches back to the first literal; 0x51 gives (1 << 2) | 1 = 5, which is refused
	// even though 9 bytes are there. The low half of the token plus 4 is the length, so 0x96 asks
	// for 10 bytes from 9 back, and such an overlap is refused too.
	const Case cases[] = {
		{"distance 9, length 5", concat({hex("25"), literals, hex("91 00"), tail}), 20, 20},
		{"distance 5", concat({hex("25"), literals, hex("51 00"), tail}), 20, CVrexCodec::kBadReference},
		{"length 10 over distance 9", concat({hex("25"), literals, hex("96 00"), tail}), 25, CVrexCodec::kBadReference},
		{"two literal blocks in a row", concat({hex("25 03"), text("abc"), hex("03"), text("def"), hex("00 00 00 00 00")}), 6,
			CVrexCodec::kBadReference},
		// A count of 2^31 - 1: adding 16 must not wrap around.
		{"huge literal count", hex("25 00 FF FF FF FF 07 00 00 00 00 00"), 100, CVrexCodec::kInputTooShort},
	};
	for (const Case& c : cases)
	{
		Bytes out;
		EXPECT_EQ(decode2(c.data, out, c.f), c.expected) << c.name;
	}
	Bytes out;
	ASSERT_EQ(decode2(cases[0].data, out, 20), 20);
	EXPECT_EQ(out, text("abcdefghiabcdeuvwxyz"));
}

TEST(CVrexCodec, ChoosesReaderByFormat)
{
	const Bytes abc = hex("25 03 61 62 63 00 00 00");
	Bytes out(3);
	auto run = [&](const Bytes& data, std::int32_t g, std::int32_t f) {
		return CVrexCodec::decompress(data.data(), g, out.data(), f);
	};
	EXPECT_EQ(run(abc, 8, 3), 3);
	EXPECT_EQ(run(abc, 0, 0), 0);
	EXPECT_EQ(run(abc, 0, 3), CVrexCodec::kUnusableSizes);
	EXPECT_EQ(run(abc, 8, 0), CVrexCodec::kUnusableSizes);
	EXPECT_EQ(run(abc, -8, 3), CVrexCodec::kUnusableSizes);
	for (std::uint8_t header : {0x35, 0x05, 0xF5})
	{
		Bytes damaged = abc;
		damaged[0] = header;
		EXPECT_EQ(run(damaged, 8, 3), CVrexCodec::kUnknownFormat) << int(header);
	}
	Bytes format1 = hex("15 03 61 62 63 00 00");
	EXPECT_EQ(run(format1, 7, 3), 3);
	EXPECT_EQ(out, text("abc"));
}

TEST(CVrexCodec, Format1Reader)
{
	struct Case
	{
		const char* name;
		Bytes data;
		std::int32_t f;
		std::int32_t expected;
		Bytes output;
	};
	// 276 is 16 + 255 + 5: in this format a count byte of 0xFF adds 255 and says that another
	// follows.
	const Bytes longRun = Bytes(276, 'q');
	// In the first case 0xC3 brings 3 literals and passes 3 on; 0x10 adds 0 above it, so the
	// distance is 3, and its low half of 0 with a zero length byte means 20 bytes, for 3 + 20 + 5
	// = 28. In the second, 5 bytes from 8 back make 13 bytes of output, and the next distance (3
	// << 2) | 1 = 13 starts again at the first byte.
	const Case cases[] = {
		// Literal token bits give the distance 3; the reference of 20 bytes overlaps its own output.
		{"overlapping reference", concat({hex("15 C3"), text("abc"), hex("10 00 00 05"), text("xyzuv")}), 28, 28,
			text("abcabcabcabcabcabcabcabxyzuv")},
		// A 3-byte field carries its token bits into the next distance: 8, then (3 << 2) | 1.
		{"carried bits", concat({hex("15 08"), text("abcdefgh"), hex("71 02 00 00 D2 00 05"), text("vwxyz")}), 24, 24,
			text("abcdefghabcdeabcdefvwxyz")},
		{"long literal", concat({hex("15 00 FF 05"), longRun}), 276, 276, longRun},
		{"6 bytes", hex("15 03 61 62 63 00"), 3, CVrexCodec::kInputTooShort, {}},
		{"first token a reference", hex("15 51 00 00 00 00 00"), 5, CVrexCodec::kBadReference, {}},
		{"F one byte short", hex("15 03 61 62 63 00 00"), 2, CVrexCodec::kOutputOverrun, {}},
		{"F one byte over", hex("15 03 61 62 63 00 00"), 4, CVrexCodec::kSizeMismatch, {}},
		{"literal past the end", concat({hex("15 00 FF 05"), Bytes(270, 'q')}), 276, CVrexCodec::kInputTooShort, {}},
	};
	for (const Case& c : cases)
	{
		Bytes out;
		EXPECT_EQ(decode1(c.data, out, c.f), c.expected) << c.name;
		if (c.expected >= 0)
		{
			EXPECT_EQ(out, c.output) << c.name;
		}
	}
}

// Format 2 stores a literal count from 16 up as the count minus 16 in bytes of 7 bits: 144 = 16 +
// 128 is the first that needs a second byte, 16400 = 16 + 16384 the first that needs a third.
TEST(CVrexCodec, RoundTripsManySizes)
{
	// Around the literal-count boundaries (16, 144, 16400), the hash-table steps and 64 KiB.
	const std::size_t sizes[] = {0, 1, 2, 5, 7, 8, 14, 15, 16, 17, 18, 21, 22, 23, 24, 31, 32, 33, 63, 64, 65, 100, 143, 144,
		145, 160, 161, 255, 256, 257, 1000, 2047, 2048, 2049, 4096, 16399, 16400, 16401, 65535, 65536, 65537};
	std::mt19937 rng(42);
	for (std::size_t size : sizes)
	{
		expectRoundTrip(randomBytes(rng, size));
		expectRoundTrip(compressibleBytes(rng, size));
		expectRoundTrip(Bytes(size, 0x5A));
	}
}

TEST(CVrexCodec, RoundTripsMatchLengthAndDistanceBoundaries)
{
	// A random block repeated once at a chosen distance gives one match of about that length:
	// around the length codes (19/20, 274/275, 529/530) and the distance field widths.
	const std::size_t lengths[] = {5, 6, 19, 20, 21, 274, 275, 276, 529, 530, 531, 1200};
	const std::size_t distances[] = {8, 9, 1023, 1024, 4095, 4096, 4097, 65536, 262143, 262144, 262150};
	std::mt19937 rng(11);
	for (std::size_t distance : distances)
	{
		const Bytes base = randomBytes(rng, distance + 1300);
		for (std::size_t length : lengths)
		{
			Bytes input(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(distance));
			// Where the length exceeds the distance, the repeat ends early: at distance 8 and
			// length 20, bytes 0 to 7 repeat and bytes 8 to 19 appear for the first time.
			input.insert(input.end(), base.begin(), base.begin() + static_cast<std::ptrdiff_t>(length));
			const Bytes tail = randomBytes(rng, 40);
			input.insert(input.end(), tail.begin(), tail.end());
			expectRoundTrip(input);
		}
	}
}

TEST(CVrexCodec, FarReferencesCarryDistanceBits)
{
	// Repeating a 300 KB block gives runs of 529-byte references with no literals between:
	// 3-byte distance fields whose top bits carry the low bits of the next distance.
	// Damaged copies add literal blocks that take carried bits too; the last part reaches
	// back more than 1 MiB, which also takes the largest hash table.
	std::mt19937 rng(5);
	const Bytes block = randomBytes(rng, 300005);
	Bytes damaged = block;
	for (std::size_t k = 0; k < damaged.size(); k += 1 + rng() % 3000)
		damaged[k] ^= 0x55;
	const Bytes head(block.begin(), block.begin() + 50003);
	const Bytes input = concat({block, damaged, block, randomBytes(rng, 200000), head});
	const Bytes packed = compress(input);
	// The damaged block, the second plain block and head together repeat 650013 bytes, which
	// leaves 50013 for tokens and changed bytes. A round trip alone would also pass if no match
	// were found.
	EXPECT_LT(packed.size(), input.size() - 600000);
	expectRoundTrip(input);
}

TEST(CVrexCodec, TruncatedStreamsFail)
{
	std::mt19937 rng(9);
	for (const Bytes& input : {Bytes(100, 0), compressibleBytes(rng, 2000), randomBytes(rng, 300)})
	{
		const Bytes packed = compress(input);
		for (std::size_t g = 0; g < packed.size(); ++g)
		{
			// Each cut gets a vector of its own, so a read past the cut leaves the allocation
			// instead of finding the rest of the stream.
			Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(g));
			Bytes out;
			const std::int32_t result = decode2(cut, out, static_cast<std::int32_t>(input.size()));
			// Below 8 bytes the length check settles the code. Beyond that it depends on where the
			// cut falls, so a range is accepted, which relies on the code values being ordered
			// from kSizeMismatch up to kInputTooShort.
			if (g < 8)
				EXPECT_EQ(result, CVrexCodec::kInputTooShort) << g;
			else
				EXPECT_TRUE(result >= CVrexCodec::kSizeMismatch && result <= CVrexCodec::kInputTooShort) << g << ": " << result;
		}
	}
}

TEST(CVrexCodec, FuzzedStreamsStayInBounds)
{
	std::mt19937 rng(20240611);
	std::vector<Bytes> inputs;
	for (std::size_t size : {0, 3, 16, 40, 100, 700, 3000})
	{
		inputs.push_back(compressibleBytes(rng, size));
		inputs.push_back(randomBytes(rng, size));
	}
	inputs.push_back(Bytes(500, 0));
	std::vector<Bytes> streams;
	for (const Bytes& input : inputs)
		streams.push_back(compress(input));

	for (int round = 0; round < 3000; ++round)
	{
		const std::size_t pick = rng() % streams.size();
		Bytes data = streams[pick];
		auto f = static_cast<std::int32_t>(inputs[pick].size());
		switch (rng() % 5)
		{
		// The stream of an empty input is itself empty, and the tests for that keep the remainder
		// from dividing by zero.
		case 0: // bit flips
			for (unsigned k = 1 + rng() % 4; k > 0 && !data.empty(); --k)
				data[rng() % data.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
			break;
		case 1: // truncation
			data.resize(data.empty() ? 0 : rng() % data.size());
			break;
		case 2: // random bytes overwritten
			for (unsigned k = 1 + rng() % 8; k > 0 && !data.empty(); --k)
				data[rng() % data.size()] = static_cast<std::uint8_t>(rng());
			break;
		case 3: // random tail
			data.resize(rng() % (data.size() + 1));
			for (unsigned k = rng() % 64; k > 0; --k)
				data.push_back(static_cast<std::uint8_t>(rng()));
			break;
		default: // format 1 header, and a wrong expected size
			if (!data.empty())
				data[0] = static_cast<std::uint8_t>(0x10 | (rng() & 15));
			// Shifts the size by -32 to 31, so for the inputs of 0, 3 and 16 bytes it can turn
			// negative.
			f += static_cast<std::int32_t>(rng() % 64) - 32;
			break;
		}
		ASSERT_TRUE(zem::test::checkVrexBytes(data.data(), data.size(), f)) << "round " << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

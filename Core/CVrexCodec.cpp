/*
 * Packs a byte buffer into format 2 tokens and unpacks formats 1 and 2 into an area of known size.
 * The packed data is a header byte followed by literal blocks and back-references. Low distance
 * bits can sit in the token before a reference, so writer and readers both keep a carry from token
 * to token. The writer hashes five bytes at a position to find earlier positions, weighs an
 * acceptable match against the next one and writes the better. Its table must be allocated before
 * it runs.
 */
#include "Core/CVrexCodec.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace zem {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

constexpr int kCopyBlock = 16;

u32 loadLe32(const u8* at)
{
	u32 value;
	std::memcpy(&value, at, sizeof value);
	if constexpr (std::endian::native == std::endian::big)
		value = __builtin_bswap32(value);
	return value;
}

u64 loadLe64(const u8* at)
{
	u64 value;
	std::memcpy(&value, at, sizeof value);
	if constexpr (std::endian::native == std::endian::big)
		value = __builtin_bswap64(value);
	return value;
}

// Reads byte by byte so that nothing past the field is touched; 0x38, 0x01 gives 0x0138.
u32 loadLe(const u8* at, unsigned count)
{
	u32 value = 0;
	for (unsigned k = 0; k < count; ++k)
		value |= u32(at[k]) << (8 * k);
	return value;
}

// Copies whole 16-byte blocks; the caller guarantees room for the rounded-up count on
// both sides. Each block is loaded before it is stored, so the first `count` bytes come
// out right whenever the source ends at or before the destination's start, or lies at
// least 16 bytes behind it.
void copyBlocks(u8* dst, const u8* src, i64 count)
{
	for (i64 k = 0; k < count; k += kCopyBlock)
		std::memmove(dst + k, src + k, kCopyBlock);
}

// Must run forward one byte at a time: at distance 1 every step reads the byte written just
// before, which spreads it over the whole count. memmove would not repeat it.
void copyBytes(u8* dst, const u8* src, i64 count)
{
	for (i64 k = 0; k < count; ++k)
		dst[k] = src[k];
}

// Literal bytes: input and output never alias.
void copyLiteral(u8* out, i64 op, i64 f, const u8* in, i64 ip, i64 g, i64 count)
{
	// The 16 spare bytes cover rounding up the last block. Whatever lands past `count` stays below
	// f and is overwritten by later tokens, since output that ends short of f is refused.
	if (op + count + kCopyBlock <= f && ip + count + kCopyBlock <= g)
		copyBlocks(out + op, in + ip, count);
	else
		std::memcpy(out + op, in + ip, static_cast<std::size_t>(count));
}

// A back-reference; overlapping sources repeat the bytes just produced, as a byte-by-byte copy would.
void copyReference(u8* out, i64 op, i64 f, i64 distance, i64 count)
{
	u8* dst = out + op;
	const u8* src = dst - distance;
	// Distance 20 with count 50 passes the second test, and distance 9 with count 9 fits in one
	// block. Distance 9 with count 30 would load bytes not yet produced, so it goes to copyBytes.
	const bool blocksExact = distance >= count || distance >= kCopyBlock;
	if (blocksExact && op + count + kCopyBlock <= f)
		copyBlocks(dst, src, count);
	else if (distance >= count)
		std::memcpy(dst, src, static_cast<std::size_t>(count));
	else
		copyBytes(dst, src, count);
}

// 7-bit groups, lowest first, at most 5 bytes, taken modulo 2^31.
i64 readGroups(const u8* data, i64& ip)
{
	// Bytes 156, 2 give 28 + 2 * 128 = 284. A fifth byte ends the number even if its top bit is
	// set.
	u64 value = 0;
	for (int k = 0; k < 5; ++k)
	{
		const u8 byte = data[ip++];
		value |= u64(byte & 127) << (7 * k);
		if ((byte & 128) == 0)
			break;
	}
	return static_cast<i64>(value & 0x7FFFFFFF);
}

// Must agree with the loop in writeLiteralBlock, because the capacity check relies on it: 127
// takes one byte, 128 takes two.
int groupCount(i64 value)
{
	int count = 1;
	while (value >= 128)
	{
		value >>= 7;
		++count;
	}
	return count;
}

// ---------------------------------------------------------------------------------------
// Writer

constexpr i64 kMinLength = 5;
// 20 + 255 + 254, reached with both length extension bytes.
constexpr i64 kMaxLength = 529;
constexpr i64 kMinDistance = 8;
// 23 bits: two go into a token and 21 into the field, which leaves the top three bits of a
// three-byte field free for the next distance.
constexpr i64 kMaxDistance = 0x7FFFFF;
constexpr i64 kFarDistance = 262144;
// Never matched, so the final literal block lets the readers stop without a length test.
constexpr i64 kTailBytes = 6;
constexpr i64 kSmallInput = 16;
constexpr u32 kMinTableBytes = 8192;
constexpr u32 kMaxTableBytes = 8388608;
// A bucket is 64 bytes: seven pairs of input word and position in words 0 to 13, a zero in word 14
// and the index of the newest pair in word 15.
constexpr u32 kBucketWords = 16;
constexpr u32 kNewestWord = 15;
constexpr u32 kLastEntryWord = 12;

struct SMatch
{
	i64 start = 0;
	i64 length = 0;
	i64 distance = 0;
	i64 end() const { return start + length; }
};

// State of one compression: `op` is the next output position, `anchor` the first input byte not
// yet written. The buffers stay the caller's; the table is owned here.
class CVrexWriterState
{
public:
	CVrexWriterState(const u8* input, i64 n, u8* output, i64 capacity) : in(input), n(n), out(output), capacity(capacity) {}
	~CVrexWriterState() { std::free(table); }

	bool allocateTable()
	{
		// Grows until there is a table word per input byte or the maximum is reached; 3000 input
		// bytes get 16384. The size must stay a power of two because bucketOf masks with it.
		tableBytes = kMinTableBytes;
		while (tableBytes / 4 < n && tableBytes < kMaxTableBytes)
			tableBytes *= 2;
		table = static_cast<u32*>(std::malloc(tableBytes));
		if (table == nullptr)
			return false;
		// Unfilled pairs name position 0 with the word that really stands there, so they are true
		// candidates and findAt needs no test for empty ones.
		const u32 first = loadLe32(in);
		for (u32 word = 0; word < tableBytes / 4; word += kBucketWords)
		{
			for (u32 entry = 0; entry <= kLastEntryWord; entry += 2)
			{
				table[word + entry] = first;
				table[word + entry + 1] = 0;
			}
			table[word + kLastEntryWord + 2] = 0;
			table[word + kNewestWord] = 0;
		}
		return true;
	}

	std::int32_t run()
	{
		if (!put(CVrexCodec::kWriterHeader))
			return CVrexCodec::kOutputOverrun;
		if (!scan())
			return CVrexCodec::kOutputOverrun;
		// A match ends at least 6 bytes before the input does, so this block is never empty. With
		// 6 literals its token sits at G - 7, just below the reader's stop at G - 6.
		if (!writeLiteralBlock(n - anchor, 0))
			return CVrexCodec::kOutputOverrun;
		return static_cast<std::int32_t>(op);
	}

private:
	const u8* in;
	i64 n;
	u8* out;
	i64 capacity;
	i64 op = 0;
	u32* table = nullptr;
	u32 tableBytes = 0;
	i64 anchor = 0;
	// How many low bits of the next distance go into the previous reference: 3 after a three-byte
	// field, else 0. Bits 5 to 7 of the byte at carrySlot receive them.
	unsigned width = 0;
	i64 carrySlot = 0;

	u32* bucketOf(i64 p) const
	{
		const u32 word = loadLe32(in + p);
		const u32 next = in[p + 4];
		const u32 mixed = (word ^ 0x243F6A88u) * (next ^ 0x85A308D3u);
		// Clearing the low six bits puts the byte offset on the start of a bucket, and the size
		// mask keeps it inside the table.
		const u32 offset = (mixed >> 8) & ((tableBytes - 1) & ~63u);
		return table + offset / 4;
	}

	static void store(u32* bucket, u32 word, i64 p)
	{
		// Pairs fill downwards, 12, 10 and so on to 0, then 12 again. The oldest is overwritten,
		// and stepping upwards from the newest goes back in time.
		const u32 newest = bucket[kNewestWord];
		const u32 slot = newest == 0 ? kLastEntryWord : newest - 2;
		bucket[slot] = word;
		bucket[slot + 1] = static_cast<u32>(p);
		bucket[kNewestWord] = slot;
	}

	i64 matchLength(i64 p, i64 source, i64 limit) const
	{
		i64 length = 0;
		while (length + 8 <= limit)
		{
			const u64 diff = loadLe64(in + p + length) ^ loadLe64(in + source + length);
			// The loads are little-endian, so the lowest differing bit belongs to the first
			// differing byte: 0x30000 has 16 trailing zero bits, hence 2 more equal bytes.
			if (diff != 0)
				return length + std::countr_zero(diff) / 8;
			length += 8;
		}
		while (length < limit && in[p + length] == in[source + length])
			++length;
		return length;
	}

	// Best of the bucket's seven candidates; stores p unless the match is as long as its distance.
	SMatch findAt(i64 p, i64 maxLength)
	{
		u32* bucket = bucketOf(p);
		const u32 word = loadLe32(in + p);
		SMatch best{p, 1, 0};
		u32 entry = bucket[kNewestWord];
		for (int k = 0; k < 7; ++k)
		{
			if (bucket[entry] == word)
			{
				const i64 distance = p - i64(bucket[entry + 1]);
				// The cap at the distance keeps a match from overlapping its source, which the
				// format 2 reader refuses. At p = 0 it gives length 0, so nothing is found there.
				const i64 length = matchLength(p, p - distance, std::min(distance, maxLength));
				// Strictly longer, so among equal lengths the pair stored last is kept.
				if (length > best.length)
				{
					best.length = length;
					best.distance = distance;
				}
			}
			entry = entry == kLastEntryWord ? 0 : entry + 2;
		}
		if (best.length != best.distance)
			store(bucket, word, p);
		return best;
	}

	static bool acceptable(const SMatch& match)
	{
		// A search without result has distance 0 and is rejected here too.
		if (match.distance < kMinDistance || match.distance > kMaxDistance)
			return false;
		return match.length >= (match.distance >= kFarDistance ? kMinLength + 1 : kMinLength);
	}

	void extendBackward(SMatch& match, i64 maxLength) const
	{
		const i64 source = match.start - match.distance;
		// Growth stops at the length caps, at bytes already written before the anchor and at the
		// start of the input. The match's end does not move.
		const i64 limit = std::min({std::min(maxLength, match.distance) - match.length, match.start - anchor, source});
		i64 steps = 0;
		while (steps < limit && in[match.start - steps - 1] == in[source - steps - 1])
			++steps;
		match.start -= steps;
		match.length += steps;
	}

	// Estimated output bytes for the pending literals plus this reference. With 20 literals and
	// distance 3001 at width 0 it is 20 + 1 + 2 + 1 = 24, as 3001 >> 2 = 750 is below 1024. Length
	// extension bytes are left out, so it serves for ranking, not for capacity checks.
	i64 cost(const SMatch& match) const
	{
		const i64 literals = match.start - anchor;
		u64 distance = u64(match.distance) >> width;
		if (literals > 0)
			distance >>= 2;
		return literals + (literals > 0) + 2 + (literals >= 16) + (distance >= 1024) + (distance >= 262144);
	}

	bool scan()
	{
		SMatch pending;
		bool hasPending = false;
		i64 p = 0;
		while (p < n - 15)
		{
			const i64 maxLength = std::min(n - kTailBytes - p, kMaxLength);
			SMatch found = findAt(p, maxLength);
			if (!acceptable(found))
			{
				++p;
				continue;
			}
			extendBackward(found, maxLength);
			i64 next = p + 1;
			// A first match is held back. With a second, matched bytes per output byte decide,
			// cross-multiplied: 10 bytes at cost 3 beat 12 at cost 6, as 10 * 6 > 12 * 3. A tie
			// goes to the newer match.
			if (!hasPending)
			{
				pending = found;
				hasPending = true;
			}
			else if (pending.length * cost(found) > found.length * cost(pending))
			{
				if (!writeMatch(pending))
					return false;
				// The newer match may begin inside the one just written. It is then dropped and
				// the search resumes behind the written match.
				if (pending.end() <= found.start)
					pending = found;
				else
				{
					hasPending = false;
					next = std::max(next, pending.end());
				}
			}
			else
			{
				if (!writeMatch(found))
					return false;
				// The scan jumps to the match's end, so this records one position from inside it.
				// The start is at most n - 16, which keeps the five hashed bytes within the input.
				store(bucketOf(found.start + 4), loadLe32(in + found.start + 4), found.start + 4);
				next = found.end();
				hasPending = false;
			}
			p = next;
		}
		return !hasPending || writeMatch(pending);
	}

	bool put(u8 byte)
	{
		if (op >= capacity)
			return false;
		out[op++] = byte;
		return true;
	}

	static i64 literalBlockSize(i64 count)
	{
		if (count == 0)
			return 0;
		return 1 + (count >= 16 ? groupCount(count - 16) : 0) + count;
	}

	// Writes the literals from the anchor on, with `topBits` in the token's bits 6 and 7.
	bool writeLiteralBlock(i64 count, u8 topBits)
	{
		if (op + literalBlockSize(count) > capacity)
			return false;
		// `count` must be positive: a zero in the low four bits announces an extended count. For
		// 300 the rest is 284, written as 156, 2.
		if (count < 16)
			out[op++] = static_cast<u8>(topBits | count);
		else
		{
			out[op++] = topBits;
			for (i64 rest = count - 16;; rest >>= 7)
			{
				const u8 low = static_cast<u8>(rest & 127);
				if (rest < 128)
				{
					out[op++] = low;
					break;
				}
				out[op++] = static_cast<u8>(low | 128);
			}
		}
		std::memcpy(out + op, in + anchor, static_cast<std::size_t>(count));
		op += count;
		anchor += count;
		return true;
	}

	bool writeMatch(const SMatch& match)
	{
		const i64 literals = match.start - anchor;
		u64 distance = u64(match.distance);
		// The preceding three-byte reference left these three bits zero, so OR-ing them in
		// completes its last distance byte.
		if (width == 3)
			out[carrySlot] = static_cast<u8>(out[carrySlot] | ((distance & 7) << 5));
		distance >>= width;
		// Distance 3001 after literals at width 0 puts 1 in the literal token and leaves 750,
		// which needs a single field byte: 2 goes in the reference token and 187 in the field.
		const u8 literalBits = static_cast<u8>((distance & 3) << 6);
		if (literals > 0)
			distance >>= 2;
		const unsigned kind = distance < 1024 ? 1 : distance < 262144 ? 2 : 3;
		const i64 length = match.length;
		const i64 extension = length < 20 ? 0 : length <= 274 ? 1 : 2;
		// Covers literals and reference together, so the unchecked writes below stay within
		// capacity and writeLiteralBlock cannot fail.
		if (op + literalBlockSize(literals) + 1 + kind + extension > capacity)
			return false;
		if (literals > 0)
			writeLiteralBlock(literals, literalBits);
		// Lengths 5 to 19 become codes 1 to 15. Code 0 announces extension bytes: 20 to 274 as 0
		// to 254, longer ones as 255 and then 0 to 254.
		const u8 lengthCode = static_cast<u8>(length <= 19 ? length - 4 : 0);
		out[op++] = static_cast<u8>(((distance & 3) << 6) | (kind << 4) | lengthCode);
		const u64 field = distance >> 2;
		for (unsigned k = 0; k < kind; ++k)
			out[op++] = static_cast<u8>(field >> (8 * k));
		const i64 lastDistanceByte = op - 1;
		if (length >= 20 && length <= 274)
			out[op++] = static_cast<u8>(length - 20);
		else if (length > 274)
		{
			out[op++] = 255;
			out[op++] = static_cast<u8>(length - 275);
		}
		if (kind == 3)
		{
			carrySlot = lastDistanceByte;
			width = 3;
		}
		else
			width = 0;
		anchor = match.end();
		return true;
	}
};

std::int32_t compressSmall(const u8* input, i64 n, u8* output, i64 capacity)
{
	// A single literal token holds the count, at most 15. Zero padding brings the result up to the
	// 8 bytes the reader requires; it stops before reading the padding.
	const i64 size = std::max<i64>(8, n + 2);
	if (size > capacity)
		return CVrexCodec::kOutputOverrun;
	output[0] = CVrexCodec::kWriterHeader;
	output[1] = static_cast<u8>(n);
	std::memcpy(output + 2, input, static_cast<std::size_t>(n));
	std::memset(output + 2 + n, 0, static_cast<std::size_t>(size - 2 - n));
	return static_cast<std::int32_t>(size);
}

bool unusable(const u8* data, std::int32_t g, const u8* output, std::int32_t f)
{
	return g < 0 || f < 0 || (data == nullptr && g > 0) || (output == nullptr && f > 0);
}

} // namespace

std::int64_t CVrexCodec::bound(std::int64_t n)
{
	if (n <= 0)
		return 16;
	const std::int64_t blocks = n / 21;
	// For n = 100: 4 blocks, (100 - 20 + 15) / 16 = 5, so 100 + 10 - 4 + 16 = 122.
	return n + 2 * ((n - 5 * blocks + 15) / 16) - blocks + 16;
}

std::int32_t CVrexCodec::compress(const std::uint8_t* input, std::int32_t n, std::uint8_t* output, std::int32_t capacity)
{
	if (n <= 0)
		return 0;
	if (input == nullptr || output == nullptr || capacity < 0)
		return kUnusableSizes;
	if (n < kSmallInput)
		return compressSmall(input, n, output, capacity);
	CVrexWriterState state(input, n, output, capacity);
	if (!state.allocateTable())
		return kOutOfMemory;
	return state.run();
}

std::int32_t CVrexCodec::decompressFormat2(const std::uint8_t* data, std::int32_t g, std::uint8_t* output, std::int32_t f)
{
	if (unusable(data, g, output, f))
		return kUnusableSizes;
	// The loop reads its first token before testing `stop`; 8 bytes guarantee that position 1 lies
	// below it.
	if (g < 8)
		return kInputTooShort;
	const i64 minLength = data[0] & 15;
	// A token starts below G - 6 and its fixed part takes at most 6 bytes (token, 3 distance
	// bytes and 2 length bytes, or token and 5 count bytes), so only literal bytes need a test.
	const i64 stop = i64(g) - 6;
	i64 ip = 1;
	i64 op = 0;
	u64 carry = 0;
	unsigned width = 0;
	bool afterLiteral = false;
	do
	{
		const u8 token = data[ip++];
		const unsigned kind = (token >> 4) & 3;
		const i64 code = token & 15;
		if (kind == 0)
		{
			// The writer never puts two literal blocks in a row; allowing it would let the
			// carried distance bits grow without limit.
			if (afterLiteral)
				return kBadReference;
			afterLiteral = true;
			// The two bits go above any three left by a far reference, so width becomes 2 or 5.
			carry |= u64(token >> 6) << width;
			width += 2;
			const i64 count = code != 0 ? code : readGroups(data, ip) + 16;
			if (count > g - ip)
				return kInputTooShort;
			if (count > f - op)
				return kOutputOverrun;
			copyLiteral(output, op, f, data, ip, g, count);
			ip += count;
			op += count;
			continue;
		}
		afterLiteral = false;
		const u32 field = loadLe(data + ip, kind);
		ip += kind;
		// The mask removes the top three field bits, which belong to the next distance and move
		// into `carry` below.
		const u64 distance = carry | ((((u64(field) << 2) | (token >> 6)) & 0x7FFFFF) << width);
		carry = kind == 3 ? field >> 21 : 0;
		width = kind == 3 ? 3 : 0;
		if (distance > u64(op) || distance < u64(kMinDistance))
			return kBadReference;
		i64 length = code + minLength - 1;
		if (code == 0)
		{
			const i64 extra = data[ip++];
			length = extra + minLength + 15;
			if (extra == 255)
				length += data[ip++];
		}
		if (length > f - op)
			return kOutputOverrun;
		// The writer keeps every reference within its distance; longer ones are damage.
		if (length > i64(distance))
			return kBadReference;
		copyReference(output, op, f, i64(distance), length);
		op += length;
	} while (ip < stop);
	return op == f ? f : kSizeMismatch;
}

std::int32_t CVrexCodec::decompressFormat1(const std::uint8_t* data, std::int32_t g, std::uint8_t* output, std::int32_t f)
{
	if (unusable(data, g, output, f))
		return kUnusableSizes;
	if (g < 7)
		return kInputTooShort;
	const i64 minLength = data[0] & 15;
	// A token starts below G - 5 and its fixed part takes at most 5 bytes.
	const i64 stop = i64(g) - 5;
	i64 ip = 1;
	i64 op = 0;
	u64 carry = 0;
	unsigned width = 0;
	do
	{
		const u8 token = data[ip++];
		const unsigned kind = (token >> 4) & 3;
		const i64 code = token & 15;
		if (kind == 0)
		{
			// Replaces the carry instead of adding to it, so bits left by an earlier three-byte
			// reference are discarded.
			carry = token >> 6;
			width = 2;
			i64 count = code;
			if (code == 0)
			{
				const i64 first = data[ip++];
				count = 16 + first;
				if (first == 255)
					count += data[ip++];
			}
			if (count > g - ip)
				return kInputTooShort;
			if (count > f - op)
				return kOutputOverrun;
			copyLiteral(output, op, f, data, ip, g, count);
			ip += count;
			op += count;
			continue;
		}
		u64 field = loadLe(data + ip, kind);
		ip += kind;
		// With a three-byte field the token's top bits belong to the next distance, so they are
		// carried instead of joined here.
		if (kind != 3)
			field = (field << 2) | (token >> 6);
		const u64 distance = (field << width) | carry;
		carry = kind == 3 ? token >> 6 : 0;
		width = kind == 3 ? 2 : 0;
		if (distance > u64(op) || distance == 0)
			return kBadReference;
		const i64 length = code != 0 ? code + minLength - 1 : data[ip++] + minLength + 15;
		if (length > f - op)
			return kOutputOverrun;
		// Length may exceed distance in this format; copyReference then repeats the bytes.
		copyReference(output, op, f, i64(distance), length);
		op += length;
	} while (ip < stop);
	return op == f ? f : kSizeMismatch;
}

std::int32_t CVrexCodec::decompress(const std::uint8_t* data, std::int32_t g, std::uint8_t* output, std::int32_t f)
{
	if (g == 0)
		return f == 0 ? 0 : kUnusableSizes;
	if (f <= 0 || unusable(data, g, output, f))
		return kUnusableSizes;
	// The checks above leave g positive and data non-null, so the header byte can be read.
	switch (data[0] >> 4)
	{
	case 1:
		return decompressFormat1(data, g, output, f);
	case 2:
		return decompressFormat2(data, g, output, f);
	default:
		return kUnknownFormat;
	}
}

} // namespace zem

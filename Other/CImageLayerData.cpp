/*
 * Moves an image layer record between its stored bytes and the members. Reading decodes the fixed
 * field block into a temporary, checks it, takes the pixel block in place or into a local buffer,
 * checks that block's length or its runs row by row, and assigns the members last, so a failed
 * check leaves the layer as it was. Writing lays out the same fields and then the pixel count and
 * bytes, from whichever pixel source is in use, without repeating the checks.
 */
#include "Other/CImageLayerData.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <cmath>
#include <cstdio>
#include <cstring>

ZEM_ERROR_SOURCE("Other/CImageLayerData");

namespace zem {

namespace {

std::int32_t readI16(const std::uint8_t* p)
{
	// The cast to 16 bits restores the sign: bytes FE FF give 65534 and so -2.
	return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

void writeI16(std::uint8_t* p, std::int32_t value)
{
	// Only the low 16 bits are kept, so callers must stay within -32768..32767: 40000 would be
	// read back as -25536.
	p[0] = static_cast<std::uint8_t>(value);
	p[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t readU32(const std::uint8_t* p)
{
	// The top byte is made unsigned before the shift, because 0x80 or more would otherwise run
	// into the sign bit of an int.
	return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The fields of one record before they are accepted.
struct CFields
{
	double scale;
	std::int32_t values[8]; // width, height, offsetX, offsetY, extraWidth, extraHeight, alignFlags, sampleLevel
	double advance;
	std::int32_t bytesPerPixel;
	bool isEncoded;
};

void decodeFields(const std::uint8_t* bytes, CFields& fields)
{
	std::memcpy(&fields.scale, bytes, 8);
	// The eight values fill bytes 8 to 23. The positions here and in write must change together,
	// and the flag at byte 34 ends the 35-byte block.
	for (int i = 0; i < 8; ++i)
		fields.values[i] = readI16(bytes + 8 + 2 * i);
	std::memcpy(&fields.advance, bytes + 24, 8);
	fields.bytesPerPixel = readI16(bytes + 32);
	fields.isEncoded = bytes[34] != 0;
}

// True when one row's runs, starting at `at`, lie inside the block and cover exactly width.
bool isRowValid(const std::uint8_t* block, std::int64_t size, std::int64_t at, std::int32_t width, int bytesPerPixel)
{
	const int opaque = CImageLayerData::opaqueBytes(bytesPerPixel);
	std::int64_t covered = 0;
	// Each turn consumes at least the header byte, so even runs with a count of 0 end at the
	// block's end. A width of 0 passes without reading anything.
	while (covered < width)
	{
		if (at >= size)
			return false;
		std::int32_t header = block[at];
		if (header & 4)
		{
			if (at + 1 >= size)
				return false;
			// The second byte supplies the high bits of the count: 26 03 becomes 0x0326, which is
			// type 2 with 806 >> 3 = 100 pixels.
			header |= block[at + 1] << 8;
			at += 2;
		}
		else
		{
			at += 1;
		}
		const std::int64_t count = header >> 3;
		std::int64_t data = 0;
		switch (header & 3)
		{
		case CImageLayerData::kTranslucent: data = count * bytesPerPixel; break;
		case CImageLayerData::kOpaque: data = count * opaque; break;
		case CImageLayerData::kSolid: data = opaque; break;
		default: break;
		}
		// Here `at` is at most size, so the remainder is not negative. The run's data must fit
		// before it is skipped.
		if (data > size - at)
			return false;
		at += data;
		covered += count;
	}
	// A last run that overshoots is damage too: runs of 6 and 6 in a row of width 10 cover 12.
	return covered == width;
}

CString scaleText(double value)
{
	char text[32];
	std::snprintf(text, sizeof text, "%g", value);
	return CString(text);
}

} // namespace

void CImageLayerData::setScale(double value)
{
	scale = value;
	// Both members must change together, as the scaling code multiplies by invScale. A value of 0
	// would make it infinite, which is why read refuses it first.
	invScale = 1.0 / value;
}

// Row of the first damage, or -1 when the block is sound.
static std::int32_t findDamagedRow(const std::uint8_t* block, std::int64_t size, std::int32_t width,
	std::int32_t height, int bytesPerPixel)
{
	const std::int64_t headerBytes = 2 + 4 * static_cast<std::int64_t>(height);
	// The size is tested first so that an empty block is not read. A wrong row count is reported
	// as row 0.
	if (size < 2 || (block[0] | block[1] << 8) != height)
		return 0;
	// Names the first row whose offset is cut short: with height 3 the header takes 14 bytes, and
	// a block of 11 gives (11 - 2) / 4 = row 2.
	if (size < headerBytes)
		return static_cast<std::int32_t>((size - 2) / 4);
	for (std::int32_t row = 0; row < height; ++row)
	{
		const std::uint32_t offset = readU32(block + 2 + 4 * row);
		if (offset == 0)
			continue;
		// An offset into the header itself is refused. Rows may come in any order or share runs,
		// since each is walked alone.
		if (offset < headerBytes || !isRowValid(block, size, offset, width, bytesPerPixel))
			return row;
	}
	return -1;
}

CErrorChain* CImageLayerData::read(CInputStream& stream)
{
	std::uint8_t bytes[kFieldBytes];
	if (CErrorChain* error = stream.read(bytes, kFieldBytes))
		return ZEM_PASS_UP(error);
	CFields fields;
	decodeFields(bytes, fields);
	const std::int32_t w = fields.values[0];
	const std::int32_t h = fields.values[1];
	const std::int32_t bpp = fields.bytesPerPixel;
	if (w < 0 || h < 0 || (bpp != 1 && bpp != 2 && bpp != 4))
		return ZEM_ERROR(nullptr, "@zemstr_CImageLayerData_read_BadSize Invalid image layer size %1 x %2 with %3 bytes per pixel.",
			CString::fromInt(w), CString::fromInt(h), CString::fromInt(bpp));
	if (!std::isfinite(fields.scale) || !(fields.scale > 0.0))
		return ZEM_ERROR(nullptr, "@zemstr_CImageLayerData_read_BadScale Invalid image layer scale %1.",
			scaleText(fields.scale));

	// Resource bytes are used in place; they are checked once the stream has passed over them.
	const std::uint8_t* direct = nullptr;
	CBuffer<std::uint8_t> own;
	std::int32_t count = 0;
	if (CErrorChain* error = stream.readBufferOrInPlace(own, &direct, &count))
		return ZEM_PASS_UP(error);
	const std::uint8_t* block = direct != nullptr ? direct : own.data();

	if (!fields.isEncoded)
	{
		// Computed in 64 bits, because 32767 x 32767 x 4 does not fit in 32.
		const std::int64_t expected = static_cast<std::int64_t>(w) * h * bpp;
		if (count != expected)
			return ZEM_ERROR(nullptr, "@zemstr_CImageLayerData_read_BadPixelCount Image layer holds %1 pixel bytes, expected %2.",
				CString::fromInt(count), CString::fromInt64(expected));
	}
	else if (const std::int32_t row = findDamagedRow(block, count, w, h, bpp); row >= 0)
	{
		return ZEM_ERROR(nullptr, "@zemstr_CImageLayerData_read_BadRow Damaged run-length data in image layer row %1.",
			CString::fromInt(row));
	}

	// Nothing below can fail, so the members change together or not at all.
	setScale(fields.scale);
	width = w;
	height = h;
	offsetX = fields.values[2];
	offsetY = fields.values[3];
	extraWidth = fields.values[4];
	extraHeight = fields.values[5];
	alignFlags = fields.values[6];
	sampleLevel = fields.values[7];
	advance = fields.advance;
	bytesPerPixel = bpp;
	isEncoded = fields.isEncoded;
	// The layer does not own these bytes; they must outlive its use of them. A null pointer here
	// makes pixelData turn to the layer's own buffer.
	externalPixels = direct;
	externalByteCount = direct != nullptr ? count : 0;
	if (direct != nullptr)
		pixels.reset(0);
	else
		pixels = std::move(own);
	return nullptr;
}

CErrorChain* CImageLayerData::write(COutputStream& stream) const
{
	std::uint8_t bytes[kFieldBytes];
	std::memcpy(bytes, &scale, 8);
	const std::int32_t values[8] = {width, height, offsetX, offsetY, extraWidth, extraHeight, alignFlags, sampleLevel};
	for (int i = 0; i < 8; ++i)
		writeI16(bytes + 8 + 2 * i, values[i]);
	std::memcpy(bytes + 24, &advance, 8);
	writeI16(bytes + 32, bytesPerPixel);
	bytes[34] = isEncoded ? 1 : 0;
	if (CErrorChain* error = stream.write(bytes, kFieldBytes))
		return ZEM_PASS_UP(error);
	const std::int32_t count = pixelByteCount();
	if (CErrorChain* error = stream.write(&count, 4))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(stream.write(pixelData(), count));
}

} // namespace zem

/*
 * Holds one image layer and converts raw pixels into its run-length form. init sets the size and
 * format that encodePixels relies on, so it must run first. encodePixels then feeds the source row
 * by row to a CRunEncoder, which groups pixels by alpha class and writes the runs to a sequential
 * buffer, while a table at the front of the block records where each row starts. read and write
 * put the colour slot before the inherited layer data.
 */
#include "Other/CImageLayer.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstring>

ZEM_ERROR_SOURCE("Other/CImageLayer");

namespace zem {

namespace {

// Collects one row's runs and writes them. Runs close on a change of class, at 8191 pixels
// and at the row's end.
class CRunEncoder
{
public:
	// scratch is borrowed and must hold kMaxRunPixels pixels of bytesPerPixel bytes, the longest
	// run that is collected before it is written.
	CRunEncoder(CWriteSeqBuffer& out, int bytesPerPixel, int sourceBytes, std::uint8_t* scratch)
		: m_out(out), m_bytesPerPixel(bytesPerPixel), m_opaqueBytes(CImageLayerData::opaqueBytes(bytesPerPixel)),
		  m_sourceBytes(sourceBytes), m_alphaIndex(alphaIndexOf(sourceBytes)), m_scratch(scratch)
	{
	}

	// Returns the bytes written for the row; 0 when the row is wholly transparent and writes
	// nothing.
	std::int32_t encodeRow(const std::uint8_t* row, std::int32_t width)
	{
		m_written = 0;
		m_count = 0;
		for (std::int32_t x = 0; x < width; ++x)
		{
			const std::uint8_t* source = row + static_cast<std::int64_t>(x) * m_sourceBytes;
			const int kind = classOf(source);
			// Closing comes before collecting, because this pixel already belongs to the next run.
			if (m_count > 0 && (kind != m_class || m_count == CImageLayerData::kMaxRunPixels))
				closeRun(width);
			if (m_count == 0)
			{
				m_class = kind;
				m_uniform = true;
				m_fill = m_scratch;
			}
			collect(source);
			++m_count;
		}
		if (m_count > 0)
			closeRun(width);
		return m_written;
	}

private:
	// Where a source pixel keeps its alpha: a one-byte pixel is nothing but coverage. Any other
	// size, such as 3 bytes, has no alpha and counts as opaque.
	static int alphaIndexOf(int sourceBytes)
	{
		switch (sourceBytes)
		{
		case 1: return 0;
		case 2: return 1;
		case 4: return 3;
		default: return -1;
		}
	}

	int classOf(const std::uint8_t* source) const
	{
		if (m_alphaIndex < 0)
			return CImageLayerData::kOpaque;
		// Alpha 0 to 3 is dropped as transparent, 4 to 253 keeps its value, and 254 and 255 become
		// opaque.
		const int alpha = source[m_alphaIndex];
		if (alpha <= 3)
			return CImageLayerData::kTransparent;
		return alpha <= 253 ? CImageLayerData::kTranslucent : CImageLayerData::kOpaque;
	}

	void collect(const std::uint8_t* source)
	{
		const std::uint8_t alpha = m_alphaIndex < 0 ? 255 : source[m_alphaIndex];
		if (m_class == CImageLayerData::kTransparent)
			return;
		std::uint8_t stored[4];
		int colourBytes = 0;
		if (m_bytesPerPixel == 2)
		{
			stored[0] = source[0];
			colourBytes = 1;
		}
		else if (m_bytesPerPixel == 4)
		{
			// The source holds blue first, the layer red first, so the outer bytes change places.
			stored[0] = source[2];
			stored[1] = source[1];
			stored[2] = source[0];
			colourBytes = 3;
		}
		if (m_class == CImageLayerData::kTranslucent)
		{
			stored[colourBytes] = alpha;
			std::memcpy(m_fill, stored, static_cast<std::size_t>(m_bytesPerPixel));
			m_fill += m_bytesPerPixel;
			return;
		}
		if (m_bytesPerPixel == 4)
			stored[3] = 255;
		// Compares with the run's first pixel, which sits at the start of scratch; m_count does
		// not include the current pixel yet. One-byte layers compare zero bytes, so their opaque
		// runs stay uniform.
		if (m_count > 0 && std::memcmp(stored, m_scratch, static_cast<std::size_t>(colourBytes)) != 0)
			m_uniform = false;
		std::memcpy(m_fill, stored, static_cast<std::size_t>(m_opaqueBytes));
		m_fill += m_opaqueBytes;
	}

	void closeRun(std::int32_t width)
	{
		const int count = m_count;
		m_count = 0;
		// A row that is one transparent run writes nothing, and encodeRow returns 0 for it. A
		// transparent row wider than the run limit is split and does get written.
		if (m_class == CImageLayerData::kTransparent && count == width)
			return;
		const int type = m_class == CImageLayerData::kOpaque && m_uniform ? CImageLayerData::kSolid : m_class;
		// A header holds the type in the low two bits, the long form's flag in the next and the
		// count above. Five pixels give the byte 40 plus the type. A hundred give 804 plus the
		// type, written low byte first as 36 plus the type, then 3. The two-byte form leaves 13
		// bits for the count, hence the limit of 8191.
		if (count <= CImageLayerData::kMaxShortRunPixels)
		{
			put(static_cast<std::uint8_t>(count << 3 | type));
		}
		else
		{
			const int header = count << 3 | 4 | type;
			put(static_cast<std::uint8_t>(header));
			put(static_cast<std::uint8_t>(header >> 8));
		}
		switch (type)
		{
		case CImageLayerData::kTranslucent: putBytes(m_scratch, count * m_bytesPerPixel); break;
		case CImageLayerData::kOpaque: putBytes(m_scratch, count * m_opaqueBytes); break;
		// One colour stands for the whole run; a transparent run has no bytes after its header.
		case CImageLayerData::kSolid: putBytes(m_scratch, m_opaqueBytes); break;
		default: break;
		}
	}

	void put(std::uint8_t byte) { putBytes(&byte, 1); }

	void putBytes(const std::uint8_t* bytes, std::int32_t count)
	{
		if (count <= 0)
			return;
		// A sequential buffer never fails.
		CErrorChain::logAndRelease(m_out.write(bytes, count));
		m_written += count;
	}

	CWriteSeqBuffer& m_out;
	const int m_bytesPerPixel;
	const int m_opaqueBytes;
	const int m_sourceBytes;
	const int m_alphaIndex;
	std::uint8_t* const m_scratch;
	// The next free byte in scratch, set back to its start whenever a run opens.
	std::uint8_t* m_fill = nullptr;
	std::int32_t m_written = 0;
	// Pixels in the open run; 0 means that none is open.
	int m_count = 0;
	int m_class = 0;
	bool m_uniform = true;
};

// Writes little-endian byte by byte, since the row table starts at byte 2 and its entries are not
// aligned.
void putU32(std::uint8_t* p, std::uint32_t value)
{
	p[0] = static_cast<std::uint8_t>(value);
	p[1] = static_cast<std::uint8_t>(value >> 8);
	p[2] = static_cast<std::uint8_t>(value >> 16);
	p[3] = static_cast<std::uint8_t>(value >> 24);
}

} // namespace

CImageLayer::~CImageLayer()
{
	for (int i = scaledCopies.count() - 1; i >= 0; --i)
		zemDelete(scaledCopies[i]);
}

CErrorChain* CImageLayer::read(CInputStream& stream)
{
	std::uint8_t slot[2];
	if (CErrorChain* error = stream.read(slot, 2))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = CImageLayerData::read(stream))
		return ZEM_PASS_UP(error);
	// Assigned only after the layer data has arrived, so a failed read keeps the old slot. The
	// value is signed: 255, 255 gives -1.
	colorSlot = static_cast<std::int16_t>(slot[0] | slot[1] << 8);
	return nullptr;
}

CErrorChain* CImageLayer::write(COutputStream& stream) const
{
	const std::uint8_t slot[2] = {static_cast<std::uint8_t>(colorSlot), static_cast<std::uint8_t>(colorSlot >> 8)};
	if (CErrorChain* error = stream.write(slot, 2))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(CImageLayerData::write(stream));
}

void CImageLayer::reset()
{
	setScale(1.0);
	width = height = offsetX = offsetY = extraWidth = extraHeight = alignFlags = 0;
	sampleLevel = 128;
	advance = 0.0;
	bytesPerPixel = 1;
	isEncoded = false;
	externalPixels = nullptr;
	externalByteCount = 0;
	pixels.reset(0);
}

std::int32_t CImageLayer::deriveSampleLevel(const std::uint8_t* source, int sourceBits, std::int32_t w, std::int32_t h)
{
	// Other depths take the very first byte as the level, or 255 for an empty image. The product
	// is formed in 64 bits so that large sizes cannot overflow.
	if (sourceBits != 32)
		return static_cast<std::int64_t>(w) * h == 0 ? 255 : source[0];
	// Without a second row and column there is nothing to sample, and the average below would
	// divide by zero.
	if (w < 2 || h < 2)
		return 255;
	// Samples rows and columns 1 to 6 at most, leaving out the top and left edge. A 4 by 10 image
	// gives 3 columns and 6 rows, 18 samples.
	const int lastRow = h - 1 < 6 ? h - 1 : 6;
	const int lastColumn = w - 1 < 6 ? w - 1 : 6;
	int sum = 0;
	for (int y = 1; y <= lastRow; ++y)
		for (int x = 1; x <= lastColumn; ++x)
			sum += source[(static_cast<std::int64_t>(y) * w + x) * 4];
	const int taken = lastRow * lastColumn;
	// Integer rounding to the nearest level: a sum of 1000 over 18 samples is 2018 / 36 = 56.
	return (2 * sum + taken) / (2 * taken);
}

void CImageLayer::init(std::int32_t slot, double layerScale, std::int32_t layerWidth, std::int32_t layerHeight,
	std::int32_t layerOffsetX, std::int32_t layerOffsetY, std::int32_t layerExtraWidth, std::int32_t layerExtraHeight,
	std::int32_t layerAlignFlags, double layerAdvance, std::int32_t layerBytesPerPixel, std::int32_t layerSampleLevel,
	const std::uint8_t* source, int sourceBits)
{
	colorSlot = slot;
	setScale(layerScale);
	width = layerWidth;
	height = layerHeight;
	offsetX = layerOffsetX;
	offsetY = layerOffsetY;
	extraWidth = layerExtraWidth;
	extraHeight = layerExtraHeight;
	alignFlags = layerAlignFlags;
	advance = layerAdvance;
	bytesPerPixel = layerBytesPerPixel;
	isEncoded = false;
	// A negative level asks for one derived from the source; otherwise source is not touched here.
	sampleLevel = layerSampleLevel < 0 ? deriveSampleLevel(source, sourceBits, width, height) : layerSampleLevel;
}

void CImageLayer::encodePixels(const std::uint8_t* source, int sourceBits)
{
	const int sourceBytes = sourceBits / 8;
	// The block begins with a 16-bit height and one 32-bit offset per row, 14 bytes for three
	// rows. The table starts zeroed because offset 0 marks a row without runs.
	const std::int32_t headerBytes = 2 + 4 * height;
	CBuffer<std::uint8_t> header;
	header.reset(headerBytes);
	std::memset(header.data(), 0, static_cast<std::size_t>(headerBytes));
	header[0] = static_cast<std::uint8_t>(height);
	header[1] = static_cast<std::uint8_t>(height >> 8);
	isEncoded = true;
	externalPixels = nullptr;
	externalByteCount = 0;
	if (width == 0)
	{
		pixels = std::move(header);
		return;
	}

	CWriteSeqBuffer out;
	// Reserves the table's place, so that row offsets count from the start of the block. The
	// finished table is copied over it at the end.
	CErrorChain::logAndRelease(out.write(header.data(), headerBytes));
	CBuffer<std::uint8_t> scratch;
	scratch.reset(kMaxRunPixels * bytesPerPixel);
	CRunEncoder encoder(out, bytesPerPixel, sourceBytes, scratch.data());
	std::int32_t written = headerBytes;
	// Source rows must be packed without padding.
	const std::int64_t rowBytes = static_cast<std::int64_t>(width) * sourceBytes;
	for (std::int32_t row = 0; row < height; ++row)
	{
		const std::int32_t rowSize = encoder.encodeRow(source + row * rowBytes, width);
		// With three rows, a first row of 20 bytes and an empty second, the offsets are 14, 0 and
		// 34.
		if (rowSize > 0)
			putU32(header.data() + 2 + 4 * row, static_cast<std::uint32_t>(written));
		written += rowSize;
	}
	// The old pixels are replaced only here, after the last source row has been read.
	out.takeData(pixels);
	std::memcpy(pixels.data(), header.data(), static_cast<std::size_t>(headerBytes));
}

} // namespace zem

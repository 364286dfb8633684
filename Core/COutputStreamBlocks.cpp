// The compressed block writers of COutputStream.
#include "Core/COutputStream.h"

#include "Core/CBlockHeader.h"
#include "Core/CErrorChain.h"
#include "Core/COutputZipStream.h"
#include "Core/CString.h"
#include "Core/CVrexCodec.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/COutputStream");

// The header leaves before compression starts, so a later failure leaves it in the stream with an
// incomplete block behind it. It stores the uncompressed size but no packed length; the zlib
// stream marks its own end.
CErrorChain* COutputStream::writeCompressedData(const CBuffer<std::uint8_t>& buffer, std::uint32_t id)
{
	std::uint8_t header[12];
	CBlockHeader::store32(header, id);
	CBlockHeader::store32(header + 4, static_cast<std::uint32_t>(buffer.size()));
	// Covers the four size bytes, not the id.
	CBlockHeader::store32(header + 8, CBlockHeader::checkValue(header + 4, 4));
	if (CErrorChain* error = write(header, sizeof header))
		return ZEM_PASS_UP(error);
	COutputZipStream zip;
	if (CErrorChain* error = zip.open(this, COutputZipStream::kBlockLevel))
		return ZEM_PASS_UP(error);
	// Does nothing for an empty buffer; close then still writes a complete, empty zlib stream
	// behind the header.
	if (CErrorChain* error = zip.write(buffer.data(), buffer.size()))
		return ZEM_PASS_UP(error);
	// Called explicitly so that a failure reaches the caller; the destructor could not return it.
	if (CErrorChain* error = zip.close())
		return ZEM_PASS_UP(error);
	return nullptr;
}

// A block that could not be read back is never written: a failed compression is reported
// before the header goes out.
CErrorChain* COutputStream::writeCompressedDataVrex(const CBuffer<std::uint8_t>& buffer, std::uint32_t id)
{
	const std::int32_t size = buffer.size();
	std::int32_t packedSize = 0;
	CBuffer<std::uint8_t> packed;
	// An empty buffer skips the codec and becomes a header with both sizes 0 and no payload.
	if (size > 0)
	{
		packed.reset(static_cast<std::int32_t>(CVrexCodec::bound(size)));
		packedSize = CVrexCodec::compress(buffer.data(), size, packed.data(), packed.size());
		if (packedSize < 0)
			return ZEM_ERROR(nullptr, "@zemstr_COutputStream_writeCompressedDataVrex_Compress Vrex compression failed (error %1).",
				CString::fromInt(packedSize));
	}
	std::uint8_t header[16];
	CBlockHeader::store32(header, id);
	CBlockHeader::store32(header + 4, static_cast<std::uint32_t>(size));
	CBlockHeader::store32(header + 8, static_cast<std::uint32_t>(packedSize));
	// Covers the plain and the packed size, bytes 4 to 11, but not the id.
	CBlockHeader::store32(header + 12, CBlockHeader::checkValue(header + 4, 8));
	if (CErrorChain* error = write(header, sizeof header))
		return ZEM_PASS_UP(error);
	if (packedSize > 0)
		if (CErrorChain* error = write(packed.data(), packedSize))
			return ZEM_PASS_UP(error);
	return nullptr;
}

} // namespace zem

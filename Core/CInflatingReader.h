#pragma once

#include "Core/CBuffer.h"
#include "Core/CInputZipStream.h"
#include "Core/CPosInputStream.h"

#include <cstdint>

namespace zem {

// A zlib block read as far as its reader goes: bytes are inflated only when a read reaches them,
// so a reader that refuses a record by its first bytes does not pay for inflating (and holding)
// the rest. The bytes inflated so far stay in memory for another reading. The position and size
// are those of the inflated data.
class CInflatingReader : public CPosInputStream
{
public:
	// Reads and checks the block's header (a size beyond maxBytes is refused before anything is
	// inflated). The source is read from until finish and must outlive it.
	[[nodiscard]] CErrorChain* open(CInputStream& source, std::uint32_t id, std::int32_t maxBytes);
	[[nodiscard]] CErrorChain* read(void* target, std::int32_t count) override;
	// Inflates what no read reached, without keeping it, and confirms that the zlib stream ends
	// right after the size the header claims: only then has zlib verified its check value.
	[[nodiscard]] CErrorChain* finish();

	[[nodiscard]] CErrorChain* getPosition(std::int64_t* position) override;
	// Within the claimed size; inflates up to the new position.
	[[nodiscard]] CErrorChain* setPosition(std::int64_t position) override;
	// The size the header claims.
	[[nodiscard]] CErrorChain* getSize(std::int64_t* size) override;

	const std::uint8_t* data() const { return m_inflated.data(); }
	std::int32_t inflatedBytes() const { return m_inflatedBytes; }

private:
	// The bytes up to end inflated; end lies within the claimed size.
	[[nodiscard]] CErrorChain* inflateTo(std::int32_t end);

	CInputZipStream m_zip;
	CBuffer<std::uint8_t> m_inflated;
	std::int32_t m_size = 0;
	std::int32_t m_inflatedBytes = 0;
	std::int32_t m_position = 0;
};

} // namespace zem

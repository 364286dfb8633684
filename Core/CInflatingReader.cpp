/*
 * Serves reads at any position of a compressed block from a buffer that holds its inflated start.
 * open() takes the header and attaches m_zip to the source, read() and setPosition() call
 * inflateTo() to extend the buffer as far as needed, and finish() runs m_zip to its end. Between
 * calls m_position stays within m_inflatedBytes, and that within m_size.
 */
#include "Core/CInflatingReader.h"

#include "Core/CErrorChain.h"
#include "Core/CString.h"

#include <algorithm>
#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("Core/CInflatingReader");

CErrorChain* CInflatingReader::open(CInputStream& source, std::uint32_t id, std::int32_t maxBytes)
{
	m_inflated.reset(0);
	m_size = m_inflatedBytes = m_position = 0;
	if (CErrorChain* error = source.readCompressedHeader(id, maxBytes, &m_size))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_zip.open(&source))
		return ZEM_PASS_UP(error);
	return nullptr;
}

// The buffer grows in steps as large as what it holds, so that a size that a short stream cannot
// fill is never claimed up front and a whole reading copies each byte a few times at most.
CErrorChain* CInflatingReader::inflateTo(std::int32_t end)
{
	while (m_inflatedBytes < end)
	{
		const std::int32_t step = std::min(m_size - m_inflatedBytes, std::max(m_inflatedBytes, kRecordStepBytes));
		// wanted is at least end, so one pass suffices. Counted in units of kRecordStepBytes,
		// small reads through a block of 5 fill the buffer to 1, 2, 4 and then 5, the last step
		// being cut by m_size.
		const std::int32_t wanted = std::max(end, m_inflatedBytes + step);
		if (m_inflated.size() < wanted)
			m_inflated.resize(wanted);
		if (CErrorChain* error = m_zip.read(m_inflated.data() + m_inflatedBytes, wanted - m_inflatedBytes))
			return ZEM_PASS_UP(error);
		m_inflatedBytes = wanted;
	}
	return nullptr;
}

CErrorChain* CInflatingReader::read(void* target, std::int32_t count)
{
	// Subtracting avoids an overflow of m_position + count: with size 100 and position 90, a count
	// of 10 passes and 11 is refused.
	if (count < 0 || count > m_size - m_position)
		return ZEM_ERROR(nullptr,
			"@zemstr_CInflatingReader_read_EOF Premature end of the inflated data while reading (pos %1, count %2, size %3).",
			CString::fromInt(m_position), CString::fromInt(count), CString::fromInt(m_size));
	if (count == 0)
		return nullptr;
	if (CErrorChain* error = inflateTo(m_position + count))
		return ZEM_PASS_UP(error);
	std::memcpy(target, m_inflated.data() + m_position, static_cast<std::size_t>(count));
	m_position += count;
	return nullptr;
}

CErrorChain* CInflatingReader::finish()
{
	if (!m_zip.isOpen())
		return ZEM_ERROR(nullptr, "@zemstr_CInflatingReader_finish_NotOpen The compressed data is not open.");
	// Counted from m_inflatedBytes, not m_position, since m_zip has already delivered everything
	// up to there: with size 1000, 600 inflated and position 50, 400 are skipped.
	if (CErrorChain* error = m_zip.skip(m_size - m_inflatedBytes))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_zip.readEnd())
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_zip.close())
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CInflatingReader::getPosition(std::int64_t* position)
{
	*position = m_position;
	return nullptr;
}

CErrorChain* CInflatingReader::setPosition(std::int64_t position)
{
	// Checked in 64 bits before the casts below narrow the value; the size itself is allowed, as
	// the end position.
	if (position < 0 || position > m_size)
		return ZEM_ERROR(nullptr,
			"@zemstr_CInflatingReader_setPosition_seek Positioning beyond the inflated data's end (newpos %1, size %2).",
			CString::fromInt64(position), CString::fromInt(m_size));
	if (CErrorChain* error = inflateTo(static_cast<std::int32_t>(position)))
		return ZEM_PASS_UP(error);
	m_position = static_cast<std::int32_t>(position);
	return nullptr;
}

CErrorChain* CInflatingReader::getSize(std::int64_t* size)
{
	*size = m_size;
	return nullptr;
}

} // namespace zem

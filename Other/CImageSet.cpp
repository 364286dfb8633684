/*
 * Loads, saves and looks up a sparse array of images and a table of named index ranges. Reading
 * takes the plain version word, unpacks the rest into payload, then parses that memory in a fixed
 * order, ranges before images, with both counts checked against the bytes left. Writing mirrors
 * it: the payload is built in memory first, then compressed as one block. The array owns its
 * images, and a null entry stands for an index without one.
 */
#include "Other/CImageSet.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/CLogWriter.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CImage.h"

#include <cstring>

ZEM_ERROR_SOURCE("Other/CImageSet");

namespace zem {

namespace {

// The smallest records: an empty name with its two ends, an index with an empty image.
constexpr std::int32_t kMinRangeBytes = 12;
constexpr std::int32_t kMinImageBytes = 6;

CErrorChain* readI32(CInputStream& stream, std::int32_t& value)
{
	return stream.read(&value, 4);
}

CErrorChain* writeI32(COutputStream& stream, std::int32_t value)
{
	return stream.write(&value, 4);
}

// A count from the file must fit the bytes left, before anything is made for it.
CErrorChain* checkCount(CMemoryReaderStatic& reader, std::int32_t count, std::int32_t recordBytes)
{
	std::int64_t position = 0;
	std::int64_t size = 0;
	CErrorChain::release(reader.getPosition(&position));
	CErrorChain::release(reader.getSize(&size));
	const std::int64_t left = size - position;
	// With 30 bytes left and 12 per record, 30 / 12 = 2, so a count of 3 fails before anything is
	// read. A negative count passes, and the loops that use it then run zero times.
	if (count > left / recordBytes)
		return ZEM_ERROR(nullptr, "@zemstr_CImageSet_read_BadCount Invalid count %1 with %2 bytes left.",
			CString::fromInt(count), CString::fromInt64(left));
	return nullptr;
}

} // namespace

CImageSet::~CImageSet()
{
	clear();
}

void CImageSet::clear()
{
	for (int i = images.count() - 1; i >= 0; --i)
		zemDelete(images[i]);
	images.clear();
	ranges.clear();
}

void CImageSet::setImage(std::int32_t index, CImage* image)
{
	// The set has taken ownership even when it cannot store the image, so a negative index
	// releases it.
	if (index < 0)
	{
		zemDelete(image);
		return;
	}
	if (index >= images.count())
	{
		// Growing from 3 entries for index 5 sets entries 3, 4 and 5 to null, so the gap counts as
		// empty in imageAt and writePayload.
		const int old = images.count();
		images.setCount(index + 1);
		for (int i = old; i <= index; ++i)
			images[i] = nullptr;
	}
	// The old image goes first, so image must not be the pointer already stored at this index.
	zemDelete(images[index]);
	images[index] = image;
}

std::int32_t CImageSet::findRange(const CString& name) const
{
	if (const CImageRange* range = ranges.findValue(name))
		return range->first;
	if (!name.isEmpty())
	{
		CBuffer<std::uint8_t> utf8;
		name.toUTF8(utf8);
		CString line("Range not found <");
		line.append(reinterpret_cast<const char*>(utf8.data()));
		line.append(">");
		writeLog(line.c_str());
	}
	// Callers cannot tell a missing name from a range that starts at 0.
	return 0;
}

CErrorChain* CImageSet::read(CInputStream& stream)
{
	// Image layers point into payload, so the images go before the bytes they use.
	clear();
	payload.reset(0);
	std::uint32_t version = 0;
	if (CErrorChain* error = stream.read(&version, 4))
		return ZEM_PASS_UP(error);
	if (version != kVersion)
		return nullptr;
	if (CErrorChain* error = stream.readCompressedDataVrex(payload, 0))
		return ZEM_PASS_UP(error);
	CMemoryReaderStatic reader(payload.data(), payload.size());
	if (CErrorChain* error = readRanges(reader))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(readImages(reader));
}

CErrorChain* CImageSet::readRanges(CMemoryReaderStatic& reader)
{
	std::int32_t count = 0;
	if (CErrorChain* error = readI32(reader, count))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = checkCount(reader, count, kMinRangeBytes))
		return ZEM_PASS_UP(error);
	for (std::int32_t i = 0; i < count; ++i)
	{
		CString name;
		CImageRange range;
		if (CErrorChain* error = reader.readString(name))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = readI32(reader, range.first))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = readI32(reader, range.last))
			return ZEM_PASS_UP(error);
		// When a name occurs twice, the last record wins.
		ranges.findOrInsert(std::move(name))->value = range;
	}
	return nullptr;
}

CErrorChain* CImageSet::readImages(CMemoryReaderStatic& reader)
{
	std::int32_t count = 0;
	if (CErrorChain* error = readI32(reader, count))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = checkCount(reader, count, kMinImageBytes))
		return ZEM_PASS_UP(error);
	for (std::int32_t i = 0; i < count; ++i)
	{
		std::int32_t index = 0;
		if (CErrorChain* error = readI32(reader, index))
			return ZEM_PASS_UP(error);
		// setImage grows the array to index + 1 entries, so this bound limits it to 1,114,112 of
		// them whatever index the file holds.
		if (index < 0 || index > kMaxImageIndex)
			return ZEM_ERROR(nullptr, "@zemstr_CImageSet_read_BadIndex Invalid image index %1.", CString::fromInt(index));
		CImage* image = zemNew<CImage>();
		if (CErrorChain* error = image->read(reader))
		{
			// The set does not own the image until setImage, so a failed read has to release it
			// here.
			zemDelete(image);
			return ZEM_PASS_UP(error);
		}
		setImage(index, image);
	}
	return nullptr;
}

CErrorChain* CImageSet::write(COutputStream& stream)
{
	const std::uint32_t version = kVersion;
	if (CErrorChain* error = stream.write(&version, 4))
		return ZEM_PASS_UP(error);
	CWriteSeqBuffer buffer;
	if (CErrorChain* error = writePayload(buffer))
		return ZEM_PASS_UP(error);
	CBuffer<std::uint8_t> block;
	buffer.takeData(block);
	return ZEM_PASS_UP(stream.writeCompressedDataVrex(block, 0));
}

CErrorChain* CImageSet::writePayload(COutputStream& stream) const
{
	if (CErrorChain* error = writeI32(stream, ranges.count()))
		return ZEM_PASS_UP(error);
	for (const auto& node : ranges)
	{
		if (CErrorChain* error = stream.writeString(node.key))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = writeI32(stream, node.value.first))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = writeI32(stream, node.value.last))
			return ZEM_PASS_UP(error);
	}
	// The count precedes the records, so filled entries are counted first, with the same null test
	// as the loop below. Images at 0 and 65 alone give a count of 2 and two records, though the
	// array has 66 entries.
	std::int32_t stored = 0;
	for (const CImage* image : images)
		stored += image != nullptr ? 1 : 0;
	if (CErrorChain* error = writeI32(stream, stored))
		return ZEM_PASS_UP(error);
	for (std::int32_t index = 0; index < images.count(); ++index)
	{
		if (images[index] == nullptr)
			continue;
		if (CErrorChain* error = writeI32(stream, index))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = images[index]->write(stream))
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

} // namespace zem

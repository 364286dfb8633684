#pragma once

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CDataSet.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Other/CImageRange.h"

#include <cstdint>

namespace zem {

class CImage;
class CMemoryReaderStatic;

// A sparse, indexed collection of images with named index ranges, stored in one compressed
// file: u32 version 1, then a Vrex block (id 0) holding the payload
//     i32 range count, ranges (string name, i32 first, i32 last) in name order,
//     i32 image count, images (i32 index, image record).
// Layers read from a file use their pixels in place inside `payload`, which therefore lives as
// long as the set. Read once on the main thread, then only read by the render threads.
class CImageSet : public CDataSet
{
public:
	// The letters i, m, g, s as a little-endian word.
	static constexpr std::uint32_t kTypeTag = 1936158057;
	static constexpr std::uint32_t kVersion = 1;
	// Image indices are code points at most (fonts index glyphs by them).
	static constexpr std::int32_t kMaxImageIndex = 0x10FFFF;

	CImageSet() = default;
	~CImageSet() override;
	CImageSet(const CImageSet&) = delete;
	CImageSet& operator=(const CImageSet&) = delete;

	std::uint32_t getTypeTag() const override { return kTypeTag; }
	// Another version reads as success and leaves the set empty. On an error the ranges and
	// images read before it stay.
	[[nodiscard]] CErrorChain* read(CInputStream& stream) override;
	[[nodiscard]] CErrorChain* write(COutputStream& stream) override;

	// Releases every image, last to first, and the ranges; the payload stays.
	void clear();
	// Takes ownership; an image already at the index is released. Index 0 or more.
	void setImage(std::int32_t index, CImage* image);
	// First index of the named range; 0 when there is none (logged for a non-empty name).
	std::int32_t findRange(const CString& name) const;
	// The image at the index, or null outside the array or for an empty entry.
	CImage* imageAt(std::int32_t index) const
	{
		return index >= 0 && index < images.count() ? images[index] : nullptr;
	}

	CArray<CImage*> images;
	CTreeMap<CString, CImageRange> ranges;
	CBuffer<std::uint8_t> payload;

private:
	[[nodiscard]] CErrorChain* readRanges(CMemoryReaderStatic& reader);
	[[nodiscard]] CErrorChain* readImages(CMemoryReaderStatic& reader);
	[[nodiscard]] CErrorChain* writePayload(COutputStream& stream) const;
};

} // namespace zem

#pragma once

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zem_test {

using Bytes = std::vector<std::uint8_t>;

// An image of one raw layer at scale 2.0 owning its pixels: a soft disc of coverage (1 byte),
// level and alpha (2 bytes) or colour and alpha (4 bytes), so that every run type appears in
// its scaled copies.
inline zem::CImage* makeDiscImage(int width, int height, int bytesPerPixel, int seed = 0, double advance = 0.0)
{
	auto* layer = zem::zemNew<zem::CImageLayer>();
	layer->init(0, 2.0, width, height, -1, -2, 1, 0, 0, advance, bytesPerPixel, 128, nullptr, 8);
	layer->pixels.reset(width * height * bytesPerPixel);
	const double cx = (width - 1) / 2.0;
	const double cy = (height - 1) / 2.0;
	const double radius = (width < height ? width : height) / 2.0;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
			const double cover = d < radius - 1 ? 1.0 : (d > radius ? 0.0 : radius - d);
			const auto alpha = static_cast<std::uint8_t>(cover * 255.0 + 0.5);
			std::uint8_t* pixel = layer->pixels.data() + (y * width + x) * bytesPerPixel;
			for (int c = 0; c < bytesPerPixel - 1; ++c)
				pixel[c] = static_cast<std::uint8_t>(x * 11 + y * 5 + c * 70 + seed);
			pixel[bytesPerPixel - 1] = alpha;
		}
	auto* image = zem::zemNew<zem::CImage>();
	image->layers.add(layer);
	return image;
}

// A knob strip: "BG" 0, "Base" 1, "Indicator" 6..126, "LED" 127..247, each image a small disc.
inline void fillKnobStrip(zem::CImageSet& set)
{
	set.ranges[zem::CString("BG")] = {0, 0};
	set.ranges[zem::CString("Base")] = {1, 1};
	set.ranges[zem::CString("Indicator")] = {6, 126};
	set.ranges[zem::CString("LED")] = {127, 247};
	set.setImage(0, makeDiscImage(12, 12, 4));
	set.setImage(1, makeDiscImage(10, 10, 2));
	for (int i = 6; i <= 247; ++i)
		set.setImage(i, makeDiscImage(4 + i % 5, 5, i < 127 ? 1 : 2, i));
}

// A font with a few glyphs (space, "A", "g", U+2206) and the metrics of the base font.
inline void fillSmallFont(zem::CFont& font)
{
	font.setImage(32, makeDiscImage(0, 0, 1, 0, 8.5));
	font.setImage(65, makeDiscImage(14, 18, 1, 1, 16.25));
	font.setImage(103, makeDiscImage(12, 20, 1, 2, 13.0));
	font.setImage(164, makeDiscImage(12, 12, 1, 3, 14.0));
	font.setImage(8710, makeDiscImage(16, 18, 1, 4, 17.5));
	font.fontAscent = 14.5;
	font.fontDescent = 3.25;
	font.fontExtra = 3.0;
	font.fontHeight = 10.5;
}

inline Bytes bytesOf(zem::CDataSet& set)
{
	zem::CBuffer<std::uint8_t> buffer;
	zem::CErrorChain::logAndRelease(set.saveToMemory(buffer));
	return Bytes(buffer.data(), buffer.data() + buffer.size());
}

// An image-set file around a payload of our own making: version 1 and a real Vrex block.
inline Bytes imageSetFile(const Bytes& payload)
{
	zem::CWriteSeqBuffer out;
	const std::uint32_t version = 1;
	zem::CErrorChain::logAndRelease(out.write(&version, 4));
	zem::CBuffer<std::uint8_t> block;
	block.reset(static_cast<int>(payload.size()));
	if (!payload.empty())
		std::memcpy(block.data(), payload.data(), payload.size());
	zem::CErrorChain::logAndRelease(out.writeCompressedDataVrex(block, 0));
	zem::CBuffer<std::uint8_t> data;
	out.takeData(data);
	return Bytes(data.data(), data.data() + data.size());
}

// The payload of an image-set file as written (the bytes after the version word).
inline Bytes payloadOf(const Bytes& file)
{
	zem::CMemoryReader reader(file.data() + 4, static_cast<std::int32_t>(file.size() - 4));
	zem::CBuffer<std::uint8_t> payload;
	zem::CErrorChain::logAndRelease(reader.readCompressedDataVrex(payload, 0));
	return Bytes(payload.data(), payload.data() + payload.size());
}

} // namespace zem_test

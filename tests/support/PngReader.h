/*
 * Decodes one kind of PNG into plain pixels and finds files of the source tree. The reader walks
 * the chunks to get the size and the compressed data, inflates that data in one call, then undoes
 * the row filters from the top down. That order is needed because a filtered byte is rebuilt from
 * finished bytes to its left and above.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zem_test {

// Reads an 8-bit RGBA, non-interlaced PNG (the reference pictures of the raster tests) into
// width × height × 4 bytes. False on anything else.
inline bool readPngRgba(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& pixels)
{
	std::ifstream file(path, std::ios::binary);
	const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	auto be32 = [&](std::size_t at) {
		return static_cast<std::uint32_t>(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
	};
	// The signature takes 8 bytes and the IHDR chunk 25: length 4, kind 4, data 13, checksum 4.
	if (bytes.size() < 8 + 25)
		return false;
	std::vector<std::uint8_t> packed;
	std::size_t at = 8;
	// A chunk has 12 bytes besides its data, so an IHDR at 8 with 13 data bytes puts the next
	// chunk at 33.
	while (at + 12 <= bytes.size())
	{
		const std::uint32_t length = be32(at);
		const std::string kind(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
		if (at + 12 + length > bytes.size())
			return false;
		const std::size_t data = at + 8;
		if (kind == "IHDR")
		{
			width = static_cast<int>(be32(data));
			height = static_cast<int>(be32(data + 4));
			if (bytes[data + 8] != 8 || bytes[data + 9] != 6 || bytes[data + 12] != 0)
				return false;
		}
		else if (kind == "IDAT")
		{
			// The IDAT chunks together hold one zlib stream, so their parts are joined in file
			// order before inflating.
			packed.insert(packed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(data),
				bytes.begin() + static_cast<std::ptrdiff_t>(data + length));
		}
		at += 12 + length;
	}
	const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
	// Each row starts with a filter byte: a 2 × 2 picture needs (8 + 1) × 2 = 18 bytes.
	std::vector<std::uint8_t> raw((rowBytes + 1) * static_cast<std::size_t>(height));
	uLongf rawSize = raw.size();
	// rawSize goes in as the capacity and comes back as the size written; a shorter result is
	// refused too.
	if (uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK || rawSize != raw.size())
		return false;
	pixels.assign(rowBytes * static_cast<std::size_t>(height), 0);
	for (int y = 0; y < height; ++y)
	{
		const std::uint8_t filter = raw[y * (rowBytes + 1)];
		const std::uint8_t* in = &raw[y * (rowBytes + 1) + 1];
		std::uint8_t* out = &pixels[y * rowBytes];
		const std::uint8_t* up = y > 0 ? out - rowBytes : nullptr;
		for (std::size_t i = 0; i < rowBytes; ++i)
		{
			// Four bytes back is the same channel of the pixel to the left; neighbours outside the
			// picture count as 0.
			const int a = i >= 4 ? out[i - 4] : 0;
			const int b = up != nullptr ? up[i] : 0;
			const int c = (i >= 4 && up != nullptr) ? up[i - 4] : 0;
			int predicted = 0;
			switch (filter)
			{
			case 0: break;
			case 1: predicted = a; break;
			case 2: predicted = b; break;
			case 3: predicted = (a + b) / 2; break;
			case 4:
			{
				// Takes the neighbour nearest to a + b - c, ties going to a, then b. With a = 10,
				// b = 20, c = 10, p is 20 and b is chosen.
				const int p = a + b - c;
				const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
				predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
				break;
			}
			default: return false;
			}
			// The sum wraps at 256: 250 + 10 is stored as 4.
			out[i] = static_cast<std::uint8_t>(in[i] + predicted);
		}
	}
	return true;
}

// A file of the source tree: under ZEM_TEST_SOURCE_DIR when set, else the tree the tests
// were built from.
inline std::string sourcePath(const std::string& relative)
{
	const char* root = std::getenv("ZEM_TEST_SOURCE_DIR");
#ifdef ZEM_TEST_SOURCE_ROOT
	if (root == nullptr)
		root = ZEM_TEST_SOURCE_ROOT;
#endif
	return std::string(root != nullptr ? root : ".") + "/" + relative;
}

} // namespace zem_test

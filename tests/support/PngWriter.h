#pragma once

#include "Other/CLinearBitmap.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace zem_test {

// Writes the bitmap (bytes red, green, blue, fourth byte) as an 8-bit RGBA PNG through libpng,
// creating the folder. False on any failure.
inline bool writePngRgba(const std::string& path, const zem::CLinearBitmap& bitmap)
{
	std::error_code ignored;
	std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
	std::FILE* file = std::fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
	bool ok = png != nullptr && info != nullptr;
	if (ok && setjmp(png_jmpbuf(png)) == 0)
	{
		png_init_io(png, file);
		png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8,
			PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
		png_write_info(png, info);
		for (int y = 0; y < bitmap.height; ++y)
			png_write_row(png, bitmap.pixelAt(0, y));
		png_write_end(png, nullptr);
	}
	else
		ok = false;
	png_destroy_write_struct(&png, &info);
	return std::fclose(file) == 0 && ok;
}

} // namespace zem_test

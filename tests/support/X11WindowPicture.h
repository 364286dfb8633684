#pragma once

// The pixels an X server holds for a window, for the tests that picture what the editor shows.
#include "Core/CErrorChain.h"
#include "Other/CLinearBitmap.h"
#include "support/PngWriter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

namespace zem_test {

// The window's pixels, bytes red, green, blue, 255; false when the server gives none.
inline bool readWindowPixels(Display* display, Window window, int width, int height, zem::CLinearBitmap& bitmap)
{
	XSync(display, False);
	XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
	if (image == nullptr)
		return false;
	zem::CErrorChain::release(bitmap.resize(width, height, true));
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			const unsigned long p = XGetPixel(image, x, y);
			std::uint8_t* out = bitmap.pixelAt(x, y);
			out[0] = static_cast<std::uint8_t>((p >> 16) & 0xFF);
			out[1] = static_cast<std::uint8_t>((p >> 8) & 0xFF);
			out[2] = static_cast<std::uint8_t>(p & 0xFF);
			out[3] = 255;
		}
	XDestroyImage(image);
	return true;
}

// The window's pixels written to the test output folder for a person to look at.
inline bool writeWindowPicture(Display* display, Window window, int width, int height, const char* file)
{
	zem::CLinearBitmap bitmap;
	return readWindowPixels(display, window, width, height, bitmap) &&
		writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + file, bitmap);
}

} // namespace zem_test

/*
 * Checks how an off-screen bitmap is resized, how its changed rectangle is widened and clipped,
 * and how it is copied to a view. Headless views keep their pixels in memory and are compared
 * directly; the X11 tests read the window back with XGetImage. Both kinds share the pattern, and
 * the unscaled ones also the table of cases. A bitmap is resized first, then given its placement
 * and granularity, then drawn and presented with blitToView.
 */
#include "Other/CLinearBitmapDC.h"

#include "Platform/CPresentView.h"
#include "support/ErrorText.h"
#include "support/PrivateXServer.h"
#include "support/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace ZEM_UNITY_ID {
namespace {

using zem::CIntRect;
using zem::CLinearBitmapDC;
using zem::CPresentView;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Red grows by 4 per column up to 252 and green by 5 per row up to 235. Neither wraps, so each
// pixel has its own colour and a shifted copy is noticed.
std::uint32_t patternAt(int x, int y)
{
	return zem_test::word((x * 4) & 255, (y * 5) & 255, (x * y) & 255, 255);
}

void drawPattern(CLinearBitmapDC& dc)
{
	for (int y = 0; y < dc.height; ++y)
		for (int x = 0; x < dc.width; ++x)
			zem::pixel::store(dc.pixelAt(x, y), patternAt(x, y));
}

// The dirty rectangle is in window pixels and its edges move outwards to multiples of the
// granularity, counted from the window's origin. For granularity 4, x from 5 to 12 becomes 4 to 12
// and y from 6 to 14 becomes 4 to 16. With the bitmap placed at 8,4 and granularity 3, the edge 20
// becomes 21, and clipping to the placement leaves 13 by 17.
struct CPresentCase
{
	CIntRect placement;
	int granularity;
	CIntRect dirty;
	CIntRect expected; // window pixels that receive the bitmap
};

// The widened rectangle never reaches past the bitmap.
const CPresentCase kPresentCases[] = {
	{{0, 0, kWidth, kHeight}, 1, {5, 6, 7, 8}, {5, 6, 7, 8}},
	{{0, 0, kWidth, kHeight}, 4, {5, 6, 7, 8}, {4, 4, 8, 12}},
	{{0, 0, kWidth, kHeight}, 5, {60, 40, 10, 10}, {60, 40, 4, 8}},
	{{8, 4, kWidth - 16, kHeight - 8}, 3, {0, 0, 20, 20}, {8, 4, 13, 17}},
};

} // namespace

TEST(CLinearBitmapDC, WidenedAndScaledRectangles)
{
	const CIntRect window{0, 0, 100, 100};
	EXPECT_EQ(CLinearBitmapDC::widenedRect({4, 4, 2, 2}, window, 3), (CIntRect{3, 3, 3, 3}));
	EXPECT_EQ(CLinearBitmapDC::widenedRect({4, 4, 2, 2}, window, 1), (CIntRect{4, 4, 2, 2}));
	EXPECT_EQ(CLinearBitmapDC::widenedRect({4, 4, 2, 2}, {10, 10, 5, 5}, 3), (CIntRect{}));
	// Rounding goes down for negative edges too: -5 becomes -8, not -4. The right edge is already
	// on a multiple, at 4, so the width is 12.
	EXPECT_EQ(CLinearBitmapDC::widenedRect({-5, 0, 9, 3}, {-8, 0, 20, 20}, 4), (CIntRect{-8, 0, 12, 4}));
	// The result is divided by the scale and turned upside down against the given height: the
	// scaled bottom edge is 10 + 20 = 30, so y is 300 - 30 = 270.
	EXPECT_EQ(CLinearBitmapDC::scaledDestination({10, 20, 30, 40}, 2.0, 300), (CIntRect{5, 270, 15, 20}));
	EXPECT_EQ(CLinearBitmapDC::scaledDestination({3, 3, 3, 3}, 1.5, 10), (CIntRect{2, 6, 2, 2}));
}

TEST(CLinearBitmapDC, ResizeAndRelease)
{
	CLinearBitmapDC dc;
	ASSERT_EQ(dc.resize(kWidth, kHeight, false), nullptr);
	std::uint8_t* pixels = dc.pixels;
	ASSERT_EQ(dc.resize(kWidth, kHeight, true), nullptr);
	// Asking for the size it already has keeps the buffer, so pointers to the pixels stay valid.
	EXPECT_EQ(dc.pixels, pixels);
	// A failed resize leaves the bitmap empty instead of keeping the old size, and the next valid
	// resize works again.
	EXPECT_NE(zem_test::takeFirstLine(dc.resize(-1, 2, false)), "");
	EXPECT_TRUE(dc.isEmpty());
	ASSERT_EQ(dc.resize(2, 2, false), nullptr);
	dc.release();
	EXPECT_TRUE(dc.isEmpty());
	EXPECT_EQ(dc.stride, 0);
}

TEST(CLinearBitmapDC, HeadlessPresentCopiesTheWidenedRectangle)
{
	for (const CPresentCase& c : kPresentCases)
	{
		CPresentView view(kWidth, kHeight);
		CLinearBitmapDC dc;
		ASSERT_EQ(dc.resize(c.placement.width, c.placement.height, false), nullptr);
		dc.placement = c.placement;
		dc.granularity = c.granularity;
		drawPattern(dc);
		dc.blitToView(&view, c.dirty);
		for (int y = 0; y < kHeight; ++y)
			for (int x = 0; x < kWidth; ++x)
			{
				const bool inside = x >= c.expected.x && x < c.expected.right() && y >= c.expected.y && y < c.expected.bottom();
				// Untouched pixels are 0, while even the black corner of the pattern has alpha
				// 255, so a copied pixel differs from an untouched one.
				const std::uint32_t expected = inside ? patternAt(x - c.placement.x, y - c.placement.y) : 0u;
				ASSERT_EQ(view.screen.pixelWord(x, y), expected) << x << "," << y << " granularity " << c.granularity;
			}
	}
	// Neither an empty bitmap nor a null view may crash; both calls have nothing to copy.
	CLinearBitmapDC empty;
	CPresentView view(4, 4);
	empty.blitToView(&view, {0, 0, 4, 4});
	empty.blitToView(nullptr, {0, 0, 4, 4});
}

namespace {

// The pixel of a 2 × 2 block of the pattern, averaged byte by byte and rounded.
std::uint32_t boxAverageAt(int x, int y)
{
	std::uint32_t result = 0;
	for (int shift = 0; shift < 32; shift += 8)
	{
		// Starting at 2 rounds the division by 4 to the nearest value. Green at 0,0 adds 0, 0, 5
		// and 5 to it, and 12 >> 2 gives 3 for an average of 2.5.
		unsigned sum = 2;
		for (int dy = 0; dy < 2; ++dy)
			for (int dx = 0; dx < 2; ++dx)
				sum += (patternAt(2 * x + dx, 2 * y + dy) >> shift) & 255u;
		result |= (sum >> 2) << shift;
	}
	return result;
}

// A bitmap of twice the window's size in retina mode, holding the pattern.
void setUpRetinaBitmap(CLinearBitmapDC& dc)
{
	ASSERT_EQ(dc.resize(kWidth, kHeight, false), nullptr);
	dc.placement = {0, 0, kWidth, kHeight};
	dc.scale = 2.0;
	// Granularity 2 keeps the widened edges even, so each window pixel is made from a complete
	// block of 2 by 2.
	dc.granularity = 2;
	drawPattern(dc);
}

// The image's pixel as red | green << 8 | blue << 16 | 0xFF000000.
std::uint32_t imagePixel(XImage* image, int x, int y)
{
	const unsigned long value = XGetPixel(image, x, y);
	auto channel = [&](unsigned long mask) {
		int shift = 0;
		// Counts the zero bits below the mask, 16 for 0xFF0000. The test for 0 ends the loop when
		// the visual has no such mask. Each channel is taken to be 8 bits wide.
		while (mask != 0 && (mask & 1) == 0)
		{
			mask >>= 1;
			++shift;
		}
		return static_cast<int>((value >> shift) & 255);
	};
	return zem_test::word(channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask), 255);
}

} // namespace

TEST(CLinearBitmapDC, RetinaPresentReducesTwoToOneByTheBoxAverage)
{
	const struct
	{
		CIntRect dirty;
		// The rectangle 5,7,6,6 widens to x from 4 to 12 and y from 6 to 14; halved, this is
		// 2,3,4,4 in the window.
		CIntRect expected; // window pixels that receive the reduced bitmap
	} cases[] = {{{0, 0, kWidth, kHeight}, {0, 0, kWidth / 2, kHeight / 2}}, {{5, 7, 6, 6}, {2, 3, 4, 4}}};
	for (const auto& c : cases)
	{
		CPresentView view(kWidth / 2, kHeight / 2);
		CLinearBitmapDC dc;
		setUpRetinaBitmap(dc);
		dc.blitToView(&view, c.dirty);
		for (int y = 0; y < kHeight / 2; ++y)
			for (int x = 0; x < kWidth / 2; ++x)
			{
				const bool inside = x >= c.expected.x && x < c.expected.right() && y >= c.expected.y && y < c.expected.bottom();
				ASSERT_EQ(view.screen.pixelWord(x, y), inside ? boxAverageAt(x, y) : 0u) << x << "," << y;
			}
	}
}

// Under an X server: the presented rectangle reads back from the window, the rest keeps the
// window's background, and the bitmap keeps its own byte order.
class CLinearBitmapDCX11 : public ::testing::Test
{
protected:
	// Connects to the server named by DISPLAY and waits until the window is mapped. A skip returns
	// early with m_display still null.
	void SetUp() override
	{
		const char* name = std::getenv("DISPLAY");
		if (name == nullptr || *name == 0)
			GTEST_SKIP() << "DISPLAY is not set";
		m_display = XOpenDisplay(nullptr);
		if (m_display == nullptr)
			GTEST_SKIP() << "cannot open display " << name;
		m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, kWidth, kHeight, 0, 0, 0);
		// Selected before mapping, since otherwise the MapNotify event could pass before it is
		// asked for.
		XSelectInput(m_display, m_window, StructureNotifyMask);
		XMapWindow(m_display, m_window);
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		XEvent event;
		bool mapped = false;
		// XCheckTypedWindowEvent does not block, so the loop can keep to its deadline. XSync sends
		// the pending requests and waits for the server to handle them.
		while (!mapped && std::chrono::steady_clock::now() < deadline)
		{
			if (XCheckTypedWindowEvent(m_display, m_window, MapNotify, &event))
				mapped = true;
			else
				XSync(m_display, False);
		}
		// Reading the image of an unmapped window is an X error, so the tests must not go on
		// without the map event.
		ASSERT_TRUE(mapped);
	}
	void TearDown() override
	{
		// Also runs after a skipped or failed SetUp. The window is made right after the display is
		// opened, so an open display implies a window to destroy.
		if (m_display != nullptr)
		{
			XDestroyWindow(m_display, m_window);
			XCloseDisplay(m_display);
		}
	}

	std::uint32_t windowPixel(XImage* image, int x, int y) { return imagePixel(image, x, y); }

	Display* m_display = nullptr;
	Window m_window = 0;
};

TEST_F(CLinearBitmapDCX11, PresentReadsBackInsideTheWidenedRectangle)
{
	CPresentView view(m_display, m_window);
	ASSERT_TRUE(view.isUsable());
	EXPECT_EQ(view.boundsHeight(), kHeight);
	for (bool shared : {true, false})
	{
		for (const CPresentCase& c : kPresentCases)
		{
			// Clears what the previous case drew, so that the pixels outside the rectangle are the
			// background again.
			XClearWindow(m_display, m_window);
			CLinearBitmapDC dc;
			// Attaching comes before resize, because that is where the pixel memory is made. The
			// view may still be unable to share, so sharesMemory depends on both.
			if (shared)
				dc.attach(&view);
			ASSERT_EQ(dc.resize(c.placement.width, c.placement.height, false), nullptr);
			EXPECT_EQ(dc.sharesMemory(), shared && view.sharesMemory());
			dc.placement = c.placement;
			dc.granularity = c.granularity;
			drawPattern(dc);
			dc.blitToView(&view, c.dirty);

			XImage* image = XGetImage(m_display, m_window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
			ASSERT_NE(image, nullptr);
			for (int y = 0; y < kHeight; ++y)
				for (int x = 0; x < kWidth; ++x)
				{
					const bool inside = x >= c.expected.x && x < c.expected.right() && y >= c.expected.y && y < c.expected.bottom();
					// The background is expected with alpha 255, because imagePixel always fills
					// that in.
					const std::uint32_t expected = inside ? patternAt(x - c.placement.x, y - c.placement.y) : zem_test::word(0, 0, 0, 255);
					ASSERT_EQ(windowPixel(image, x, y), expected) << x << "," << y << (shared ? " shared" : " copied");
				}
			XDestroyImage(image);
			// The window may want its channels in another order; presenting must not leave the
			// bitmap converted.
			for (int y = 0; y < dc.height; ++y)
				for (int x = 0; x < dc.width; ++x)
					ASSERT_EQ(dc.pixelWord(x, y), patternAt(x, y)) << "the bitmap keeps its byte order";
		}
	}
}

TEST(CLinearBitmapDCPrivateX, RetinaPresentReadsBackReducedByTheBoxAverage)
{
	zem_test::CPrivateXServer server;
	// An empty display name means that no private server is running.
	if (server.display().empty())
		GTEST_SKIP() << "no Xvfb";
	Display* display = XOpenDisplay(server.display().c_str());
	ASSERT_NE(display, nullptr);
	const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth / 2, kHeight / 2, 0, 0, 0);
	XMapWindow(display, window);
	XSync(display, False);
	{
		// The inner block ends the view before the window and the display it uses are closed.
		CPresentView view(display, window);
		ASSERT_TRUE(view.isUsable());
		CLinearBitmapDC dc;
		setUpRetinaBitmap(dc);
		dc.blitToView(&view, {0, 0, kWidth, kHeight});
		XImage* image = XGetImage(display, window, 0, 0, kWidth / 2, kHeight / 2, AllPlanes, ZPixmap);
		ASSERT_NE(image, nullptr);
		// The server keeps 8 bits per colour channel: each reads back exactly.
		for (int y = 0; y < kHeight / 2; ++y)
			for (int x = 0; x < kWidth / 2; ++x)
				ASSERT_EQ(imagePixel(image, x, y), boxAverageAt(x, y) | 0xFF000000u) << x << "," << y;
		XDestroyImage(image);
	}
	XDestroyWindow(display, window);
	XCloseDisplay(display);
}

} // namespace
} // namespace ZEM_UNITY_ID

/*
 * Turns one manifest layer, a shape name with text settings, into the pixels of a new image layer.
 * The settings are read through CSettings, which blends "a~b" values by the image's place in its
 * line. The shape becomes a function telling whether a point lies inside, and sampling that
 * function gives a coverage value per pixel. Shadows blur this coverage before it is combined with
 * level or colour and written as one, two or four bytes per pixel. Geometry is in layer pixels
 * with y growing downwards.
 */
#include "tools/zemgfx/CArtPainter.h"

#include "Core/CZemMemAllocator.h"
#include "Other/CImageLayer.h"
#include "tools/zemgfx/CArtManifest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <set>
#include <vector>

namespace zem::tools {

namespace {

// The closed list of setting names. A key missing here is an error for every shape, so a new
// setting must be added before a manifest can use it.
const std::set<std::string> kKeys = {"w", "h", "r", "t", "d", "from", "to", "level", "level2", "alpha", "slot", "bpp",
	"ox", "oy", "ew", "eh", "align", "sample", "rgb", "blur", "dir", "amp", "seed", "sx", "sy", "sw", "sh", "n"};

constexpr int kSubsamples = 4;

// Reads the settings of one layer at one place t. It keeps a reference to the layer, so it must
// not outlive it.
class CSettings
{
public:
	CSettings(const CArtLayer& layer, double t) : layer(layer), t(t) {}

	bool check(std::string& error) const
	{
		for (const auto& [key, value] : layer.values)
			if (kKeys.count(key) == 0)
			{
				error = "unknown setting '" + key + "'";
				return false;
			}
		return true;
	}

	// "10~20" at t = 0.25 gives 12.5. A value that does not parse is noted in bad and the fallback
	// returned, so that paint() can read many settings in a row and test for trouble once.
	double number(const char* key, double fallback)
	{
		const auto found = layer.values.find(key);
		if (found == layer.values.end())
			return fallback;
		const std::string& text = found->second;
		const std::size_t tilde = text.find('~');
		double a = 0.0;
		double b = 0.0;
		if (!parse(text.substr(0, tilde), a) || (tilde != std::string::npos && !parse(text.substr(tilde + 1), b)))
		{
			bad = key;
			return fallback;
		}
		return tilde == std::string::npos ? a : a + (b - a) * t;
	}

	std::string text(const char* key, const char* fallback) const
	{
		const auto found = layer.values.find(key);
		return found == layer.values.end() ? fallback : found->second;
	}

	// The last key whose value did not parse, or empty while there was none.
	std::string bad;

private:
	static bool parse(const std::string& text, double& value)
	{
		char* end = nullptr;
		value = std::strtod(text.c_str(), &end);
		// The number must use up the whole text, so "12px", an empty value, infinities and NaN are
		// refused.
		return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
	}

	const CArtLayer& layer;
	double t;
};

double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
	const double vx = bx - ax;
	const double vy = by - ay;
	// k is the place of the nearest point along the segment, 0 at a and 1 at b. Clamping it
	// measures from the end points beyond the ends, which gives strokes round caps.
	const double k = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
	return std::hypot(px - ax - k * vx, py - ay - k * vy);
}

// Signed distance to a rounded rectangle centred at (cx, cy) with half sizes hx, hy.
double roundRectDistance(double x, double y, double cx, double cy, double hx, double hy, double r)
{
	// qx and qy are measured from the centres of the corner circles. With half sizes 10 and r = 3,
	// the middle of the right edge has qx = 3 and qy = -7, so the result is 3 + 0 - 3 = 0, exactly
	// on the edge.
	const double qx = std::fabs(x - cx) - hx + r;
	const double qy = std::fabs(y - cy) - hy + r;
	return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// Clockwise from the top, 0..360.
double angleOf(double dx, double dy)
{
	// Passing dx first and negating dy puts 0 at the top and 90 at the right, since y grows
	// downwards.
	double a = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
	return a < 0.0 ? a + 360.0 : a;
}

bool inAngle(double a, double from, double to)
{
	from = std::fmod(from + 720.0, 360.0);
	to = std::fmod(to + 720.0, 360.0);
	// When from is the larger after wrapping, the span crosses the top: 300 to 60 takes both 330
	// and 20.
	return from <= to ? a >= from && a <= to : a >= from || a <= to;
}

bool inTriangle(double x, double y, const double (&p)[6])
{
	// The sign tells on which side of the edge i to j the point lies; i and j index the x values,
	// with each y one further. Accepting all signs alike, positive or negative, makes the winding
	// of the triangle irrelevant, and points on an edge count as inside.
	auto side = [&](int i, int j) { return (p[j] - p[i]) * (y - p[i + 1]) - (p[j + 1] - p[i + 1]) * (x - p[i]); };
	const double a = side(0, 2);
	const double b = side(2, 4);
	const double c = side(4, 0);
	return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

// The triangle of an arrow filling w × h, pointing to dir.
void arrowTriangle(char dir, double x0, double y0, double w, double h, double (&p)[6])
{
	switch (dir)
	{
	case 'l': p[0] = x0 + w; p[1] = y0; p[2] = x0; p[3] = y0 + h / 2; p[4] = x0 + w; p[5] = y0 + h; break;
	case 'u': p[0] = x0; p[1] = y0 + h; p[2] = x0 + w / 2; p[3] = y0; p[4] = x0 + w; p[5] = y0 + h; break;
	case 'd': p[0] = x0; p[1] = y0; p[2] = x0 + w / 2; p[3] = y0 + h; p[4] = x0 + w; p[5] = y0; break;
	// Every other letter points right.
	default: p[0] = x0; p[1] = y0; p[2] = x0 + w; p[3] = y0 + h / 2; p[4] = x0; p[5] = y0 + h; break;
	}
}

using FInside = std::function<bool(double, double)>;

// Picks the test for a shape filling 0..w by 0..h. All settings are read here and captured by
// value, so the test stays usable after this returns and bad values are known before the first
// pixel. An unknown shape returns false and leaves inside unset.
bool shapeFunction(const std::string& shape, CSettings& s, double w, double h, FInside& inside)
{
	const double cx = w / 2.0;
	const double cy = h / 2.0;
	const double thickness = s.number("t", 0.0);
	if (shape == "rect" || shape == "noise" || shape == "hue" || shape == "gradwhite" || shape == "gradblack")
		inside = [](double, double) { return true; };
	else if (shape == "roundrect" || shape == "shadow")
	{
		// A radius beyond half the shorter side is cut to it, which gives fully round ends.
		const double r = std::min(s.number("r", 0.0), std::min(cx, cy));
		inside = [=](double x, double y) {
			const double d = roundRectDistance(x, y, cx, cy, cx, cy, r);
			// With a thickness only the band from the edge inwards is kept: t = 2 takes distances
			// above -2 up to 0.
			return d <= 0.0 && (thickness <= 0.0 || d > -thickness);
		};
	}
	else if (shape == "disc" || shape == "arc")
	{
		const double radius = s.number("d", std::min(w, h)) / 2.0;
		const double from = s.number("from", 0.0);
		const double to = s.number("to", 360.0);
		const bool isArc = shape == "arc";
		inside = [=](double x, double y) {
			const double d = std::hypot(x - cx, y - cy);
			if (d > radius || (thickness > 0.0 && d < radius - thickness))
				return false;
			return !isArc || inAngle(angleOf(x - cx, y - cy), from, to);
		};
	}
	else if (shape == "needle")
	{
		const double outer = s.number("d", std::min(w, h)) / 2.0;
		const double inner = s.number("r", 0.0);
		const double a = s.number("from", 0.0) * std::numbers::pi / 180.0;
		// Sine for x and minus cosine for y make 0 degrees point up and 90 right. The stroke runs
		// from r to half of d away from the centre.
		const double ax = cx + inner * std::sin(a), ay = cy - inner * std::cos(a);
		const double bx = cx + outer * std::sin(a), by = cy - outer * std::cos(a);
		// A stroke is at least one pixel wide, even when t is left out.
		const double half = std::max(thickness, 1.0) / 2.0;
		inside = [=](double x, double y) { return segmentDistance(x, y, ax, ay, bx, by) <= half; };
	}
	else if (shape == "check" || shape == "cross")
	{
		const double half = std::max(thickness, 1.0) / 2.0;
		const bool check = shape == "check";
		inside = [=](double x, double y) {
			// The two strokes of the tick share the point (0.42 w, 0.8 h), so their round caps
			// form the joint. The cross is inset by half a stroke to keep its caps within the box.
			if (check)
				return segmentDistance(x, y, 0.18 * w, 0.55 * h, 0.42 * w, 0.8 * h) <= half
					|| segmentDistance(x, y, 0.42 * w, 0.8 * h, 0.84 * w, 0.22 * h) <= half;
			return segmentDistance(x, y, half, half, w - half, h - half) <= half
				|| segmentDistance(x, y, w - half, half, half, h - half) <= half;
		};
	}
	else if (shape == "arrow")
	{
		double p[6];
		arrowTriangle(s.text("dir", "r")[0], 0.0, 0.0, w, h, p);
		inside = [=](double x, double y) { return inTriangle(x, y, p); };
	}
	else if (shape == "teeth")
	{
		// A toothed ring: n teeth of half the pitch each, the first starting "from" degrees
		// clockwise from the top, so that frames stepping "from" turn the teeth.
		const double radius = s.number("d", std::min(w, h)) / 2.0;
		const double depth = std::max(thickness, 1.0);
		// A whole number of teeth makes the pitch divide the circle evenly, so no cut tooth
		// appears where the angle wraps.
		const double count = std::max(1.0, std::round(s.number("n", 16.0)));
		const double pitch = 360.0 / count;
		const double phase = s.number("from", 0.0);
		inside = [=](double x, double y) {
			const double d = std::hypot(x - cx, y - cy);
			if (d > radius || d < radius - depth)
				return false;
			// Adding 720 keeps the argument of fmod positive for a phase up to 720. It is two full
			// turns and so a whole number of pitches, which moves no tooth. With 16 teeth the
			// pitch is 22.5, and angle 30 at phase 0 leaves 7.5, below 11.25 and thus on a tooth.
			const double a = std::fmod(angleOf(x - cx, y - cy) - phase + 720.0, pitch);
			return a < pitch / 2.0;
		};
	}
	else if (shape == "curl")
	{
		// An open circle (a quarter left out at the top) whose end carries a head.
		const bool left = s.text("dir", "l")[0] == 'l';
		const double t = std::max(thickness, 2.0);
		// The stroke reaches t / 2 beyond this radius, which leaves another t / 2 free at the box
		// edge.
		const double radius = std::min(w, h) / 2.0 - t;
		const double head = 2.2 * t;
		const double endX = left ? cx - radius : cx + radius;
		// The head points down, its base slightly above the middle, at the left or right end of
		// the ring.
		double p[6] = {endX - head, cy - radius * 0.15, endX + head, cy - radius * 0.15, endX, cy + head * 0.9};
		inside = [=](double x, double y) {
			const double d = std::hypot(x - cx, y - cy);
			const double a = angleOf(x - cx, y - cy);
			// In the 90 to 360 case inAngle() wraps 360 to 0, and its crossing branch then takes
			// everything from 90 up to the top.
			const bool ring = d <= radius + t / 2 && d >= radius - t / 2 && (left ? inAngle(a, 0.0, 270.0) : inAngle(a, 90.0, 360.0));
			return ring || inTriangle(x, y, p);
		};
	}
	else
		return false;
	return true;
}

// Coverage of every pixel, 4 × 4 samples each.
std::vector<double> coverage(const FInside& inside, int w, int h)
{
	std::vector<double> cover(static_cast<std::size_t>(w * h));
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
		{
			int hits = 0;
			for (int sy = 0; sy < kSubsamples; ++sy)
				for (int sx = 0; sx < kSubsamples; ++sx)
					hits += inside(x + (sx + 0.5) / kSubsamples, y + (sy + 0.5) / kSubsamples) ? 1 : 0;
			cover[static_cast<std::size_t>(y * w + x)] = hits / double(kSubsamples * kSubsamples);
		}
	return cover;
}

// Three box blurs of radius r approach a Gaussian.
void blur(std::vector<double>& values, int w, int h, int r)
{
	std::vector<double> line;
	for (int pass = 0; pass < 3; ++pass)
		for (int axis = 0; axis < 2; ++axis)
		{
			const int length = axis == 0 ? w : h;
			const int lines = axis == 0 ? h : w;
			for (int l = 0; l < lines; ++l)
			{
				auto at = [&](int i) -> double& {
					return axis == 0 ? values[static_cast<std::size_t>(l * w + i)] : values[static_cast<std::size_t>(i * w + l)];
				};
				// The sums must read values not yet blurred on this axis, so results collect in
				// line and are written back only once the whole row or column is done.
				line.assign(static_cast<std::size_t>(length), 0.0);
				for (int i = 0; i < length; ++i)
				{
					double sum = 0.0;
					for (int k = -r; k <= r; ++k)
						sum += i + k >= 0 && i + k < length ? at(i + k) : 0.0;
					line[static_cast<std::size_t>(i)] = sum / (2 * r + 1);
				}
				for (int i = 0; i < length; ++i)
					at(i) = line[static_cast<std::size_t>(i)];
			}
		}
}

std::uint8_t toByte(double v)
{
	// Rounds before clamping. The clamp matters for noise, which can push a level below 0 or above
	// 255, where the cast would wrap.
	return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Hue (0..1) at full saturation and value.
void hueColour(double hue, double& r, double& g, double& b)
{
	// Hue 0 gives red, 1/3 (k = 2) green, 2/3 (k = 4) blue, and 1 red again.
	const double k = hue * 6.0;
	r = std::clamp(std::fabs(k - 3.0) - 1.0, 0.0, 1.0);
	g = std::clamp(2.0 - std::fabs(k - 2.0), 0.0, 1.0);
	b = std::clamp(2.0 - std::fabs(k - 4.0), 0.0, 1.0);
}

// A stable pseudo-random value 0..1 of a pixel.
double grain(int x, int y, int seed)
{
	// Unsigned arithmetic lets the products wrap in a defined way, so a pixel and seed give the
	// same value in every run.
	std::uint32_t v = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u
		^ static_cast<std::uint32_t>(seed) * 83492791u;
	v ^= v >> 13;
	v *= 0x5bd1e995u;
	v ^= v >> 15;
	return (v & 0xFFFF) / 65535.0;
}

} // namespace

// Sets painted only at the very end, so after a failure the caller's pointer is as it was.
bool CArtPainter::paint(const CArtLayer& layer, double t, CImageLayer*& painted, std::string& error)
{
	CSettings s(layer, t);
	if (!s.check(error))
		return false;
	// Width and height fall back to d, so a disc with only d=20 gets a 20 × 20 layer.
	int w = static_cast<int>(std::lround(s.number("w", s.number("d", 0.0))));
	int h = static_cast<int>(std::lround(s.number("h", s.number("d", 0.0))));
	const int bpp = static_cast<int>(s.number("bpp", 1.0));
	const int spread = layer.shape == "shadow" ? static_cast<int>(std::lround(s.number("blur", 4.0))) : 0;
	// A piece of a larger shape (the parts of a frame): the shape is sw × sh, the layer shows
	// the window at sx, sy.
	const double shapeW = s.number("sw", w);
	const double shapeH = s.number("sh", h);
	const double windowX = s.number("sx", 0.0);
	const double windowY = s.number("sy", 0.0);
	FInside whole;
	if (!shapeFunction(layer.shape, s, shapeW, shapeH, whole))
	{
		error = "unknown shape '" + layer.shape + "'";
		return false;
	}
	// Moves layer coordinates into the shape: with sx = 10, the layer's left edge tests the shape
	// at x = 10. The shape test is captured by value.
	const FInside inside = [=](double x, double y) { return whole(x + windowX, y + windowY); };
	const std::string rgb = s.text("rgb", "808080");
	const double level = s.number("level", 255.0);
	const double level2 = s.number("level2", level);
	const double alpha = s.number("alpha", 255.0);
	const int amp = static_cast<int>(s.number("amp", 0.0));
	const int seed = static_cast<int>(s.number("seed", 1.0));
	// Sizes are bounded before any pixel buffer is made from them. When a range check fails
	// instead of a parse, bad is empty and the message names no key.
	if (!s.bad.empty() || w < 0 || h < 0 || w > 4096 || h > 4096 || (bpp != 1 && bpp != 2 && bpp != 4) || rgb.size() != 6)
	{
		error = "unusable value" + (s.bad.empty() ? std::string() : " of '" + s.bad + "'");
		return false;
	}

	// A shadow is drawn inside a margin that its blur spreads into. A piece of a shadow frame
	// is cut from the whole blurred shadow, whose margin is part of the shape's size, so that
	// the pieces join without seams.
	std::vector<double> cover;
	const bool isShadowPiece = spread > 0 && (s.text("sw", "").size() > 0 || s.text("sh", "").size() > 0);
	if (isShadowPiece)
	{
		const int wholeW = static_cast<int>(std::lround(shapeW));
		const int wholeH = static_cast<int>(std::lround(shapeH));
		FInside body;
		// The body leaves a margin of two spreads on each side: sw = 64 with blur 4 gives a body
		// 48 wide that starts at 8.
		shapeFunction(layer.shape, s, shapeW - 4 * spread, shapeH - 4 * spread, body);
		std::vector<double> shape = coverage(
			FInside([&](double x, double y) { return body(x - 2 * spread, y - 2 * spread); }), wholeW, wholeH);
		// Blurring comes before cutting, because a piece blurred alone would fade at its cut edges
		// and show seams.
		blur(shape, wholeW, wholeH, spread);
		cover.assign(static_cast<std::size_t>(w) * h, 0.0);
		const int left = static_cast<int>(std::lround(windowX));
		const int top = static_cast<int>(std::lround(windowY));
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				if (x + left >= 0 && x + left < wholeW && y + top >= 0 && y + top < wholeH)
					cover[static_cast<std::size_t>(y * w + x)] = shape[static_cast<std::size_t>((y + top) * wholeW + x + left)];
	}
	else
	{
		cover = coverage(
			spread > 0 ? FInside([&](double x, double y) { return inside(x - 2 * spread, y - 2 * spread); }) : inside,
			w + 4 * spread, h + 4 * spread);
		// For a whole shadow w and h meant the body, and the layer grows around it: 40 with blur 4
		// becomes 56. From here on they are the size of the bitmap, which the blur and the pixel
		// loop rely on. Other shapes have spread 0 and keep their size.
		w += 4 * spread;
		h += 4 * spread;
		if (spread > 0)
			blur(cover, w, h, spread);
	}

	const unsigned colour = static_cast<unsigned>(std::stoul(rgb, nullptr, 16));
	const bool isVerticalHue = s.text("dir", "h") == "v";
	std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * bpp));
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
		{
			const double c = cover[static_cast<std::size_t>(y * w + x)];
			std::uint8_t* p = pixels.data() + (y * w + x) * bpp;
			// From level in the top row to level2 in the bottom one: 100 to 200 over 11 rows gives
			// 150 in row 5. A single row would divide by zero.
			const double rowLevel = h > 1 ? level + (level2 - level) * y / (h - 1) : level;
			double a = c * alpha;
			if (bpp == 1)
				p[0] = toByte(a);
			else if (bpp == 2)
			{
				// Maps the grain from 0..1 to -amp..amp, so the mean level is kept.
				const double noise = amp > 0 ? (grain(x, y, seed) - 0.5) * 2.0 * amp : 0.0;
				p[0] = toByte(rowLevel + noise);
				p[1] = toByte(a);
			}
			else
			{
				double r = (colour >> 16 & 255) / 255.0, g = (colour >> 8 & 255) / 255.0, b = (colour & 255) / 255.0;
				// A hue strip runs left to right, or with "dir=v" from the top (hue 1) down to hue 0,
				// as the colour picker reads its vertical strip.
				if (layer.shape == "hue" && isVerticalHue)
					hueColour(h > 1 ? 1.0 - static_cast<double>(y) / (h - 1) : 0.0, r, g, b);
				else if (layer.shape == "hue")
					hueColour(w > 1 ? static_cast<double>(x) / (w - 1) : 0.0, r, g, b);
				else if (layer.shape == "gradwhite")
				{
					r = g = b = 1.0;
					// Fades from full alpha at the left to none at the right, while the black
					// gradient below runs from none at the top to full at the bottom.
					a *= w > 1 ? 1.0 - static_cast<double>(x) / (w - 1) : 1.0;
				}
				else if (layer.shape == "gradblack")
				{
					r = g = b = 0.0;
					a *= h > 1 ? static_cast<double>(y) / (h - 1) : 1.0;
				}
				// Colour bytes are stored blue, green, red, then alpha, with the colour not
				// multiplied by alpha.
				p[0] = toByte(b * 255.0);
				p[1] = toByte(g * 255.0);
				p[2] = toByte(r * 255.0);
				p[3] = toByte(a);
			}
		}

	painted = zemNew<CImageLayer>();
	// The margin added around a whole shadow is taken back from its offsets and extents: blur 4
	// moves ox by -8 and ew by -16. A piece has its margin within its own size, so its values stay
	// as given.
	painted->init(static_cast<std::int32_t>(s.number("slot", 0.0)), 2.0, w, h,
		static_cast<std::int32_t>(s.number("ox", 0.0)) - (isShadowPiece ? 0 : 2 * spread),
		static_cast<std::int32_t>(s.number("oy", 0.0)) - (isShadowPiece ? 0 : 2 * spread),
		static_cast<std::int32_t>(s.number("ew", 0.0)) - (isShadowPiece ? 0 : 4 * spread),
		static_cast<std::int32_t>(s.number("eh", 0.0)) - (isShadowPiece ? 0 : 4 * spread),
		static_cast<std::int32_t>(s.number("align", 0.0)), 0.0, bpp, static_cast<std::int32_t>(s.number("sample", -1.0)),
		pixels.data(), bpp * 8);
	// Copies the bytes into the layer's own buffer, because the local vector ends with this call.
	painted->pixels.reset(static_cast<int>(pixels.size()));
	std::copy(pixels.begin(), pixels.end(), painted->pixels.data());
	return true;
}

} // namespace zem::tools

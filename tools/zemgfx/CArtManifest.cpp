/*
 * Reads an art manifest into ranges and images, then paints them into an image set. read() sorts
 * each line by its first word and turns it into a record, with the layers of an image still held
 * as plain text settings. paint() walks those records and has CArtPainter draw each layer once for
 * every index of the line. Wrong settings therefore show up only in paint(), which uses the line
 * number kept by read() for its message.
 */
#include "tools/zemgfx/CArtManifest.h"

#include "Core/CZemMemAllocator.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "tools/zemgfx/CArtPainter.h"
#include "tools/zemgfx/CManifestLines.h"

#include <sstream>

namespace zem::tools {

namespace {

// Accepts "7" as 7 to 7 and "3-9" as 3 to 9. In "3-" the empty rest makes stoi throw, which the
// catch turns into false.
bool parseIndexSpan(const std::string& text, int& first, int& last)
{
	std::size_t used = 0;
	try
	{
		first = std::stoi(text, &used);
		last = first;
		if (used < text.size())
		{
			if (text[used] != '-')
				return false;
			const std::string rest = text.substr(used + 1);
			last = std::stoi(rest, &used);
			if (used != rest.size())
				return false;
		}
	}
	catch (...)
	{
		return false;
	}
	return first >= 0 && last >= first && last <= 0xFFFF;
}

bool parseLayers(std::istringstream& fields, std::vector<CArtLayer>& layers)
{
	std::string word;
	CArtLayer layer;
	while (fields >> word)
	{
		if (word == "+")
		{
			if (layer.shape.empty())
				return false;
			// A "+" closes the layer before it and starts an empty one. A "+" at the end of the
			// line leaves that layer without a shape, which the check after the loop refuses.
			layers.push_back(layer);
			layer = CArtLayer();
			continue;
		}
		const std::size_t equals = word.find('=');
		if (equals == std::string::npos)
		{
			if (!layer.shape.empty())
				return false;
			layer.shape = word;
			continue;
		}
		if (layer.shape.empty() || equals == 0)
			return false;
		// Splits at the first "=", and a key given twice keeps its last value.
		layer.values[word.substr(0, equals)] = word.substr(equals + 1);
	}
	if (layer.shape.empty())
		return false;
	layers.push_back(layer);
	return true;
}

} // namespace

bool CArtManifest::read(const std::string& manifestPath, std::string& error)
{
	path = manifestPath;
	return CManifestLines::read(path, [this](std::istringstream& fields, const std::string& where, int number, std::string& message) {
		std::string kind;
		fields >> kind;
		if (kind == "range")
		{
			CArtRange range;
			std::string rest;
			// LAST may be FIRST - 1, which is how an empty range is written.
			if (!(fields >> range.name >> range.first >> range.last) || (fields >> rest) || range.first < 0
				|| range.last < range.first - 1)
			{
				message = where + "expected: range NAME FIRST LAST";
				return false;
			}
			if (range.name == "-")
				range.name.clear();
			ranges.push_back(range);
			return true;
		}
		if (kind == "image")
		{
			CArtImage image;
			image.line = number;
			std::string span;
			if (!(fields >> span) || !parseIndexSpan(span, image.first, image.last) || !parseLayers(fields, image.layers))
			{
				message = where + "expected: image FIRST[-LAST] SHAPE key=value ... [+ SHAPE ...]";
				return false;
			}
			images.push_back(image);
			return true;
		}
		message = where + "unknown line kind '" + kind + "'";
		return false;
	}, error);
}

bool CArtManifest::paint(CImageSet& set, std::string& error) const
{
	set.clear();
	for (const CArtRange& range : ranges)
		set.ranges[CString(range.name.c_str())] = {range.first, range.last};
	for (const CArtImage& image : images)
		for (int index = image.first; index <= image.last; ++index)
		{
			// Runs from 0 to 1 over the line: for 10-14, index 11 gets 0.25. A single image gets
			// 0, which also avoids dividing by zero.
			const double t = image.last > image.first ? static_cast<double>(index - image.first) / (image.last - image.first) : 0.0;
			auto* made = zemNew<CImage>();
			for (const CArtLayer& layer : image.layers)
			{
				CImageLayer* painted = nullptr;
				std::string why;
				if (!CArtPainter::paint(layer, t, painted, why))
				{
					// Until setImage() receives it nothing else holds the new image, so a failing
					// layer must delete it here. Images finished earlier stay in the set.
					zemDelete(made);
					error = path + ":" + std::to_string(image.line) + ": " + why;
					return false;
				}
				made->layers.add(painted);
			}
			set.setImage(index, made);
		}
	return true;
}

} // namespace zem::tools

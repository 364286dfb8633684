#pragma once

#include <map>
#include <string>
#include <vector>

namespace zem {
class CImageSet;
}

namespace zem::tools {

// One layer of a manifest image: a shape of the painter and its settings. A value "a~b" runs
// from a at the first image of the line to b at the last.
struct CArtLayer
{
	std::string shape;
	std::map<std::string, std::string> values;
};

struct CArtImage
{
	int first = 0;
	int last = 0;
	std::vector<CArtLayer> layers;
	int line = 0;
};

struct CArtRange
{
	std::string name;
	int first = 0;
	int last = 0;
};

// An image-set manifest (Gfx/Sources/NAME.art):
//     range NAME FIRST LAST           NAME "-" is the empty name
//     image FIRST[-LAST] SHAPE key=value ... [+ SHAPE key=value ...]
// '#' starts a comment. Every error names the file and line.
class CArtManifest
{
public:
	bool read(const std::string& path, std::string& error);
	// Paints every image into the set (its ranges and images replaced).
	bool paint(CImageSet& set, std::string& error) const;

	std::string path;
	std::vector<CArtRange> ranges;
	std::vector<CArtImage> images;
};

} // namespace zem::tools

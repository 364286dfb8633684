#pragma once

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

namespace zem {

class CErrorChain;
class CImageLayer;
class CInputStream;
class COutputStream;

// An ordered list of image layers, drawn first to last; the first layer gives the image its
// nominal size. Owns its layers.
class CImage : public CCheckedObject
{
public:
	CImage() = default;
	~CImage() override;
	CImage(const CImage&) = delete;
	CImage& operator=(const CImage&) = delete;

	// Releases the layers, then reads a 16-bit count (0 or less: none) and the layer records.
	// A failing layer ends the read: the layers before it stay, later slots are null.
	[[nodiscard]] CErrorChain* read(CInputStream& stream);
	[[nodiscard]] CErrorChain* write(COutputStream& stream) const;
	void clearLayers();

	CArray<CImageLayer*> layers;
};

} // namespace zem

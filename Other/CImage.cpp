/*
 * Owns an image's layers and moves them to and from a stream as a 16-bit count followed by the
 * layers in drawing order.
 */
#include "Other/CImage.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Other/CImageLayer.h"

ZEM_ERROR_SOURCE("Other/CImage");

namespace zem {

CImage::~CImage()
{
	clearLayers();
}

void CImage::clearLayers()
{
	for (int i = layers.count() - 1; i >= 0; --i)
		zemDelete(layers[i]);
	layers.clear();
}

CErrorChain* CImage::read(CInputStream& stream)
{
	clearLayers();
	std::uint8_t countBytes[2];
	if (CErrorChain* error = stream.read(countBytes, 2))
		return ZEM_PASS_UP(error);
	// Little-endian and signed: bytes 2, 0 mean two layers, while 255, 255 mean -1 and so none.
	const int count = static_cast<std::int16_t>(countBytes[0] | countBytes[1] << 8);
	if (count <= 0)
		return nullptr;
	layers.setCount(count);
	// Every slot gets a defined value before the first layer is read, since a failure leaves the
	// later ones as they are.
	for (int i = 0; i < count; ++i)
		layers[i] = nullptr;
	for (int i = 0; i < count; ++i)
	{
		layers[i] = zemNew<CImageLayer>();
		if (CErrorChain* error = layers[i]->read(stream))
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

CErrorChain* CImage::write(COutputStream& stream) const
{
	const int count = layers.count();
	// Keep the count at 32767 or less, or read will take it as negative.
	const std::uint8_t countBytes[2] = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
	if (CErrorChain* error = stream.write(countBytes, 2))
		return ZEM_PASS_UP(error);
	// Each slot must hold a layer; an image whose read failed midway may not be written.
	for (const CImageLayer* layer : layers)
		if (CErrorChain* error = layer->write(stream))
			return ZEM_PASS_UP(error);
	return nullptr;
}

} // namespace zem

#pragma once

#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryReaderStatic.h"
#include "Other/CBrush.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zem::test {

// Reads arbitrary bytes as a brush, in place and copied. A brush that reads has sizes the
// strokes may index with and an atlas inside the bytes; one that fails is cleared. Every atlas
// byte is touched, so a sanitizer sees a stray one. False on a broken promise.
inline bool checkBrushBytes(const std::uint8_t* bytes, std::size_t size)
{
	std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size > 0 ? size : 1]);
	if (size > 0)
		std::memcpy(data.get(), bytes, size);
	for (int inPlace = 0; inPlace < 2; ++inPlace)
	{
		CBrush brush;
		CMemoryReader copied(data.get(), static_cast<std::int32_t>(size));
		CMemoryReaderStatic direct(data.get(), static_cast<std::int32_t>(size));
		if (CErrorChain* error = brush.read(inPlace != 0 ? static_cast<CInputStream&>(direct) : copied))
		{
			CErrorChain::release(error);
			if (brush.maskSize != 0 || brush.maskData.size() != 0 || brush.externalMask != nullptr)
				return false;
			continue;
		}
		if (brush.maskSize < 1 || brush.maskSize > CBrush::kMaxMaskSize || brush.subpixelBits < 0 ||
			brush.subpixelBits > CBrush::kMaxSubpixelBits || !std::isfinite(brush.diameter) ||
			!std::isfinite(brush.centerOffset))
			return false;
		unsigned sum = 0;
		for (int i = 0; i < brush.atlasBytes(); ++i)
			sum += brush.mask()[i];
		if (sum > 255u * static_cast<unsigned>(brush.atlasBytes()))
			return false;
	}
	return true;
}

} // namespace zem::test

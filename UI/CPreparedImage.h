#pragma once

#include "Core/CArray.h"

#include <cstdint>

namespace zem {

struct CImageBlit;

// One image-set image made ready for drawing: a pool entry per layer (CView::prepareImage).
struct CPreparedImage
{
	std::int32_t width = 0;
	std::int32_t height = 0;
	std::int32_t layerCount = 0;
	CArray<CImageBlit*> layers;
};

} // namespace zem

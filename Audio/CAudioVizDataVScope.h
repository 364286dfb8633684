#pragma once

#include "Audio/CAudioVizData.h"
#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

// Square grids of 4-byte cells, one after another in cells: grid i is gridSizes[i] squared cells
// long. Part of the format; no module of this plug-in sends one. The cells' bits are the
// producer's business.
class CAudioVizDataVScope : public CAudioVizData
{
public:
	CAudioVizDataVScope() { type = kScope; }
	CAudioVizDataVScope(const CAudioVizDataVScope& other);

	[[nodiscard]] CErrorChain* save(COutputStream& stream) const override;
	// Grid sizes that are negative or whose squares add up to more than the cells fail the read,
	// which then leaves the cells and grids as they were.
	[[nodiscard]] CErrorChain* load(CInputStream& stream) override;
	void assignFrom(const CAudioVizData& other) override;

	// Points each grid at its first cell; with reallocate the cells become exactly the grids'
	// total, all zero. The caller makes sure the cells cover the grids otherwise.
	void updateGrids(bool reallocate);
	// Total cells of the grid sizes, 64-bit since sizes come from outside; a total past INT32_MAX
	// only says "too many" (the sum stops there rather than wrap).
	std::int64_t gridCellTotal() const;
	// "Invalid element count" unless every size is 0 or more and the squares add up to at most
	// cellCount; names the first size, square or running total that fails.
	[[nodiscard]] static CErrorChain* checkGridsFit(const CBuffer<std::int32_t>& sizes, std::int32_t cellCount);

	CBuffer<std::uint32_t> cells;
	CBuffer<std::int32_t> gridSizes;
	// Derived, not saved.
	CBuffer<std::int32_t> gridSizesCopy;
	CBuffer<std::uint32_t*> grids;
};

} // namespace zem

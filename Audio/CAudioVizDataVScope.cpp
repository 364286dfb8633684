/*
 * Writes, reads and copies packets of square grids whose cells share one array. Only the cells and
 * the grid sizes are stored; the pointers in grids are derived, so each path that replaces the
 * cells ends in updateGrids. load also runs checkGridsFit first, because updateGrids trusts the
 * sizes when it computes the pointers.
 */
#include "Audio/CAudioVizDataVScope.h"

#include "Core/CErrorChain.h"
#include "Core/COutputStream.h"

#include <cstdint>
#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioVizDataVScope");

CAudioVizDataVScope::CAudioVizDataVScope(const CAudioVizDataVScope& other)
	: CAudioVizData(other), cells(other.cells), gridSizes(other.gridSizes)
{
	// The grid pointers must lead into this packet's own cells, so they are worked out anew rather
	// than copied from other.
	updateGrids(false);
}

CErrorChain* CAudioVizDataVScope::save(COutputStream& stream) const
{
	if (CErrorChain* error = CAudioVizData::save(stream))
		return ZEM_PASS_UP(error);
	const std::int32_t cellCount = cells.size();
	if (CErrorChain* error = stream.write(&cellCount, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(cells.data(), cellCount * 4))
		return ZEM_PASS_UP(error);
	const std::int32_t gridCount = gridSizes.size();
	if (CErrorChain* error = stream.write(&gridCount, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(gridSizes.data(), gridCount * 4))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CAudioVizDataVScope::load(CInputStream& stream)
{
	if (CErrorChain* error = CAudioVizData::load(stream))
		return ZEM_PASS_UP(error);
	// Read aside: a refused record leaves the cells, the sizes and the grids pointing into the
	// cells as they were.
	CBuffer<std::uint32_t> loadedCells;
	CBuffer<std::int32_t> loadedSizes;
	std::int32_t count = 0;
	if (CErrorChain* error = stream.read(&count, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = readArray(stream, count, loadedCells))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&count, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = readArray(stream, count, loadedSizes))
		return ZEM_PASS_UP(error);
	// The last step that can fail, ahead of the moves below. Sizes 4 and 3 need 16 + 9 = 25 cells:
	// with 25 loaded they pass, with 24 the running total is refused.
	if (CErrorChain* error = checkGridsFit(loadedSizes, loadedCells.size()))
		return ZEM_PASS_UP(error);
	cells = static_cast<CBuffer<std::uint32_t>&&>(loadedCells);
	gridSizes = static_cast<CBuffer<std::int32_t>&&>(loadedSizes);
	updateGrids(false);
	return nullptr;
}

CErrorChain* CAudioVizDataVScope::checkGridsFit(const CBuffer<std::int32_t>& sizes, std::int32_t cellCount)
{
	// Each square is checked before it is added, so the total stays below twice the cell count
	// and cannot wrap, however large the sizes.
	std::int64_t total = 0;
	for (std::int32_t i = 0; i < sizes.size(); ++i)
	{
		if (sizes[i] < 0)
			return badCount(sizes[i]);
		// Widened before multiplying: 65536 squared is 2^32, which does not fit in 32 bits.
		const std::int64_t square = static_cast<std::int64_t>(sizes[i]) * sizes[i];
		if (square > cellCount)
			return badCount(square);
		total += square;
		if (total > cellCount)
			return badCount(total);
	}
	return nullptr;
}

void CAudioVizDataVScope::assignFrom(const CAudioVizData& other)
{
	CAudioVizData::assignFrom(other);
	const auto& scope = static_cast<const CAudioVizDataVScope&>(other);
	cells = scope.cells;
	gridSizes = scope.gridSizes;
	updateGrids(false);
}

std::int64_t CAudioVizDataVScope::gridCellTotal() const
{
	// Summing stops past what a packet can hold: the squares are below 2^62, so the total never wraps.
	std::int64_t total = 0;
	// The bound is tested before each addition, so at most one square is added to a total that is
	// still within INT32_MAX.
	for (std::int32_t i = 0; i < gridSizes.size() && total <= INT32_MAX; ++i)
		total += static_cast<std::int64_t>(gridSizes[i]) * gridSizes[i];
	return total;
}

// Call this after any change to cells or gridSizes; until then grids may point into an array that
// is gone.
void CAudioVizDataVScope::updateGrids(bool reallocate)
{
	gridSizesCopy = gridSizes;
	grids.resize(gridSizes.size());
	if (reallocate)
	{
		// The cast keeps the value only up to INT32_MAX, so sizes from outside need a
		// gridCellTotal check before the call. The reset comes ahead of the pointer loop because
		// it may move the cells.
		cells.reset(static_cast<std::int32_t>(gridCellTotal()));
		if (cells.size() > 0)
			std::memset(cells.data(), 0, sizeof(std::uint32_t) * static_cast<std::size_t>(cells.size()));
	}
	// For sizes 4 and 3, grid 0 starts at cell 0 and grid 1 at cell 16; start ends at 25.
	std::int64_t start = 0;
	for (std::int32_t i = 0; i < gridSizes.size(); ++i)
	{
		grids[i] = cells.data() + start;
		start += static_cast<std::int64_t>(gridSizes[i]) * gridSizes[i];
	}
}

} // namespace zem

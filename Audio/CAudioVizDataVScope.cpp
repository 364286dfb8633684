#include "Audio/CAudioVizDataVScope.h"

#include "Core/CErrorChain.h"
#include "Core/COutputStream.h"

#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioVizDataVScope");

CAudioVizDataVScope::CAudioVizDataVScope(const CAudioVizDataVScope& other)
	: CAudioVizData(other), cells(other.cells), gridSizes(other.gridSizes)
{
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
	std::int32_t count = 0;
	if (CErrorChain* error = stream.read(&count, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = readArray(stream, count, cells))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&count, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = readArray(stream, count, gridSizes))
		return ZEM_PASS_UP(error);
	// Grids must lie inside the cells, or a view would read past them.
	for (std::int32_t i = 0; i < gridSizes.size(); ++i)
		if (gridSizes[i] < 0)
			return ZEM_PASS_UP(badCount(gridSizes[i]));
	if (gridCellTotal() > cells.size())
		return ZEM_PASS_UP(badCount(gridCellTotal()));
	updateGrids(false);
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
	std::int64_t total = 0;
	for (std::int32_t i = 0; i < gridSizes.size(); ++i)
		total += static_cast<std::int64_t>(gridSizes[i]) * gridSizes[i];
	return total;
}

void CAudioVizDataVScope::updateGrids(bool reallocate)
{
	gridSizesCopy = gridSizes;
	grids.resize(gridSizes.size());
	if (reallocate)
	{
		cells.reset(static_cast<std::int32_t>(gridCellTotal()));
		if (cells.size() > 0)
			std::memset(cells.data(), 0, sizeof(std::uint32_t) * static_cast<std::size_t>(cells.size()));
	}
	std::int64_t start = 0;
	for (std::int32_t i = 0; i < gridSizes.size(); ++i)
	{
		grids[i] = cells.data() + start;
		start += static_cast<std::int64_t>(gridSizes[i]) * gridSizes[i];
	}
}

} // namespace zem

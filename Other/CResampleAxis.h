#pragma once

#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

class CLanczosKernel;

// The sampling table of one axis: for each destination sample its weight vector and the
// padded index of its first tap. Padded index p stands for source sample p - padBefore;
// indices outside the source replicate its first or last sample. Kept while the lengths, the
// start and the kernel stay.
class CResampleAxis
{
public:
	struct CEntry
	{
		const float* weights;
		std::int64_t first;
	};

	void build(std::int32_t sourceLength, std::int32_t destinationLength, CLanczosKernel& kernel, double start);
	// The next build recomputes the table.
	void markForRebuild() { m_sourceLength = 0; }
	const CLanczosKernel* builtWith() const { return m_kernel; }

	std::int32_t padBefore = 0;
	std::int32_t padAfter = 0;
	CBuffer<CEntry> entries;

private:
	std::int32_t m_sourceLength = 0;
	std::int32_t m_destinationLength = 0;
	double m_start = 0.0;
	const CLanczosKernel* m_kernel = nullptr;
};

} // namespace zem

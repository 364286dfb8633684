#include "Audio/CAudioModule.h"

#include <algorithm>

namespace zem {

void CAudioModule::ensureParamFlags(std::int32_t count)
{
	if (count <= paramFlagCount)
		return;
	if (count > paramFlagArraySize)
	{
		paramFlags.resize(count);
		paramFlagArraySize = count;
	}
	std::fill(paramFlags.data() + paramFlagCount, paramFlags.data() + count, nullptr);
	paramFlagCount = count;
}

void CAudioModule::setParamFlag(std::int32_t index, std::uint8_t* flag)
{
	if (index < 0)
		return;
	ensureParamFlags(index + 1);
	paramFlags[index] = flag;
}

} // namespace zem

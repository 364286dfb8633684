#pragma once

#include "Core/COutputStream.h"

namespace zem {

namespace vst {
class IBStream;
}

// Writes a host state stream for the duration of one getState call; the host's stream is
// borrowed. A write the host takes only in part fails, so a cut state is never reported saved.
class COutputStreamVST final : public COutputStream
{
public:
	explicit COutputStreamVST(vst::IBStream* stream) : m_stream(stream) {}

	[[nodiscard]] CErrorChain* write(const void* source, std::int32_t count) override;

private:
	vst::IBStream* m_stream;
};

} // namespace zem

#pragma once

#include "Core/CInputStream.h"

namespace zem {

namespace vst {
class IBStream;
}

// Reads a host state stream for the duration of one getState/setState call; the host's stream
// is borrowed (no reference taken). A host that delivers fewer bytes than asked fails the read,
// so a state loader meets an error, never a half-filled buffer.
class CInputStreamVST final : public CInputStream
{
public:
	explicit CInputStreamVST(vst::IBStream* stream) : m_stream(stream) {}

	[[nodiscard]] CErrorChain* read(void* target, std::int32_t count) override;
	[[nodiscard]] CErrorChain* readAvailable(void* target, std::int32_t* count) override;

private:
	vst::IBStream* m_stream;
};

} // namespace zem

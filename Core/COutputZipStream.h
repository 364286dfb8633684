#pragma once

#include "Core/CBuffer.h"
#include "Core/COutputStream.h"
#include "Core/CZipStream.h"

#include <cstdint>

namespace zem {

// Deflates what is written to it into a target stream, which it does not own. The target is
// written in whole buffers except for the last piece.
class COutputZipStream : public virtual COutputStream, public virtual CZipStream
{
public:
	static constexpr int kBlockLevel = 5;

	explicit COutputZipStream(std::int32_t bufferBytes = kDefaultBufferBytes);
	// Finishes the zlib stream into the target when still open.
	~COutputZipStream() override;

	// Level 0 to 9, or -1 for zlib's default.
	[[nodiscard]] CErrorChain* open(COutputStream* target, int level);
	[[nodiscard]] CErrorChain* write(const void* source, std::int32_t count) override;
	// Finishes the zlib stream and writes the rest; the stream counts as closed even on failure.
	[[nodiscard]] CErrorChain* close();

	bool isOpen() const { return target != nullptr; }

private:
	[[nodiscard]] CErrorChain* writeBuffer(COutputStream* to, std::int32_t count);
	void startBuffer();

	CBuffer<std::uint8_t> outputBuffer;
	COutputStream* target = nullptr;
};

} // namespace zem

#pragma once

#include "Core/CBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CZipStream.h"

#include <cstdint>

namespace zem {

// Inflates a zlib stream read from a source stream, which it does not own. Input it took from
// the source beyond the end of the zlib stream is lost when it closes.
class CInputZipStream : public virtual CInputStream, public virtual CZipStream
{
public:
	explicit CInputZipStream(std::int32_t bufferBytes = kDefaultBufferBytes);
	~CInputZipStream() override;

	[[nodiscard]] CErrorChain* open(CInputStream* source);
	// Exactly count inflated bytes; fails at the end of the zlib stream or of the source.
	[[nodiscard]] CErrorChain* read(void* target, std::int32_t count) override;
	// Succeeds when the zlib stream ends right here, its check value verified: a reader that
	// stops after the bytes it expects confirms with this that nothing was cut or left over.
	[[nodiscard]] CErrorChain* readEnd();
	// The source stays open. A second close does nothing.
	[[nodiscard]] CErrorChain* close();

	bool isOpen() const { return source != nullptr; }

private:
	[[nodiscard]] CErrorChain* refill(std::int32_t* received);
	// One inflate step into the current output room; refills first when the input is used up.
	[[nodiscard]] CErrorChain* inflateStep();

	CBuffer<std::uint8_t> inputBuffer;
	CInputStream* source = nullptr;
	bool ended = false;
};

} // namespace zem

#pragma once

#include "Core/CBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdint>

namespace zem {

class CErrorChain;

// One message of the editor exchange being written: the command name, then the arguments back
// to back, little-endian. The first 1024 bytes live inside the object, so ordinary messages need
// no heap block until they are taken. A write that fails is logged and the next one still made:
// the message goes out as far as it was written, and its reader fails on the gap.
class CParamInterfaceMessage
{
public:
	explicit CParamInterfaceMessage(const char* name);
	CParamInterfaceMessage(const CParamInterfaceMessage&) = delete;
	CParamInterfaceMessage& operator=(const CParamInterfaceMessage&) = delete;

	void writeInt(std::int32_t value) { writeRaw(&value, sizeof(value)); }
	void writeUInt(std::uint32_t value) { writeRaw(&value, sizeof(value)); }
	void writeFlag(bool value) { writeInt(value ? 1 : 0); }
	void writeDouble(double value) { writeRaw(&value, sizeof(value)); }
	void writeString(const CString& text);
	// Logs and frees the error of a record writer that wrote into stream().
	static void check(CErrorChain* error);

	COutputStream& stream() { return m_buffer; }
	// The bytes written; the message is empty afterwards.
	void takeData(CBuffer<std::uint8_t>& target) { m_buffer.takeData(target); }

private:
	void writeRaw(const void* source, std::int32_t count);

	CWriteSeqBuffer m_buffer;
};

// The arguments of a received message, read in their order: 32-bit integers, doubles and
// strings. The first failure ends the reading and is returned.
[[nodiscard]] inline CErrorChain* readArgument(CInputStream& stream, std::int32_t& value)
{
	return stream.read(&value, sizeof(value));
}
[[nodiscard]] inline CErrorChain* readArgument(CInputStream& stream, std::uint32_t& value)
{
	return stream.read(&value, sizeof(value));
}
[[nodiscard]] inline CErrorChain* readArgument(CInputStream& stream, double& value)
{
	return stream.read(&value, sizeof(value));
}
[[nodiscard]] inline CErrorChain* readArgument(CInputStream& stream, CString& value)
{
	return stream.readString(value);
}
template <typename... T>
[[nodiscard]] CErrorChain* readArguments(CInputStream& stream, T&... values)
{
	CErrorChain* error = nullptr;
	((error = error != nullptr ? error : readArgument(stream, values)), ...);
	return error;
}

} // namespace zem

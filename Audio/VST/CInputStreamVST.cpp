/*
 * Reads bytes from a host state stream and returns null on success or an error chain on failure,
 * where read demands the full count and readAvailable reports how many bytes came.
 */
#include "Audio/VST/CInputStreamVST.h"

#include "Audio/VST/VSTInterfaces.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/VST/CInputStreamVST");

CErrorChain* CInputStreamVST::read(void* target, std::int32_t count)
{
	if (count <= 0)
		return nullptr;
	vst::int32 got = 0;
	const vst::tresult result = m_stream != nullptr ? m_stream->read(target, count, &got) : vst::kInvalidArgument;
	// Asked for 8 bytes and given 5, this fails even with kResultOk, and the message names 5 of 8.
	if (result != vst::kResultOk || got != count)
		return ZEM_ERROR(nullptr, "@zemstr_CInputStreamVST_read_ShortRead Host state stream gave %1 of %2 bytes (result %3).",
			CString::fromInt(result == vst::kResultOk ? got : 0), CString::fromInt(count), CString::fromInt(result));
	return nullptr;
}

CErrorChain* CInputStreamVST::readAvailable(void* target, std::int32_t* count)
{
	if (*count <= 0)
	{
		*count = 0;
		return nullptr;
	}
	vst::int32 got = 0;
	const vst::tresult result = m_stream != nullptr ? m_stream->read(target, *count, &got) : vst::kInvalidArgument;
	// Fewer bytes than asked, even 0, is a success here; on an error *count keeps the size asked
	// for.
	if (result != vst::kResultOk || got < 0 || got > *count)
		return ZEM_ERROR(nullptr, "@zemstr_CInputStreamVST_readAvailable_ReadError Host state stream refused a read of %1 bytes (result %2).",
			CString::fromInt(*count), CString::fromInt(result));
	*count = got;
	return nullptr;
}

} // namespace zem

/*
 * Writes bytes to a host state stream with one host call per write, unbuffered and without a
 * retry, and turns a null stream, a refusal or a partial write into an error chain.
 */
#include "Audio/VST/COutputStreamVST.h"

#include "Audio/VST/VSTInterfaces.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/VST/COutputStreamVST");

CErrorChain* COutputStreamVST::write(const void* source, std::int32_t count)
{
	// Nothing to write is a success, even without a stream.
	if (count <= 0)
		return nullptr;
	vst::int32 written = 0;
	// The interface takes a non-const buffer but never writes to it.
	const vst::tresult result =
		m_stream != nullptr ? m_stream->write(const_cast<void*>(source), count, &written) : vst::kInvalidArgument;
	if (result != vst::kResultOk || written != count)
		return ZEM_ERROR(nullptr, "@zemstr_COutputStreamVST_write_ShortWrite Host state stream took %1 of %2 bytes (result %3).",
			CString::fromInt(result == vst::kResultOk ? written : 0), CString::fromInt(count), CString::fromInt(result));
	return nullptr;
}

} // namespace zem

/*
 * Turns texts into typed items and back. Reading fetches the bytes in readAppDataString and
 * unpacks them in decodeAppDataString; loadAppDataString takes the same path and drops the error.
 */
#include "Core/CAppDataStrings.h"

#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/CAppDataStrings");

namespace {

constexpr std::uint32_t kStringItem = typeCode("dstr");

} // namespace

void saveAppDataString(CAppData& store, const CString& key, const CString& text, const void* sender)
{
	CWriteSeqBuffer buffer;
	if (CErrorChain* error = buffer.writeString(text))
	{
		CErrorChain::release(error);
		return;
	}
	CBuffer<std::uint8_t> bytes;
	buffer.takeData(bytes);
	store.writeData(key, bytes, sender, kStringItem);
}

CString loadAppDataString(CAppData& store, const CString& key, const CString& defaultText)
{
	CString text;
	// On a failed decode text was already emptied, so the default does not step in.
	CErrorChain::release(readAppDataString(store, key, defaultText, text));
	return text;
}

CErrorChain* readAppDataString(CAppData& store, const CString& key, const CString& defaultText, CString& text)
{
	CBuffer<std::uint8_t> stored;
	store.readData(key, stored, kStringItem, false);
	// Zero bytes mean no item. A stored empty text still has its four-byte count, so it is not
	// replaced by the default.
	if (stored.size() == 0)
	{
		text = defaultText;
		return nullptr;
	}
	if (CErrorChain* error = decodeAppDataString(stored.data(), stored.size(), text))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* decodeAppDataString(const std::uint8_t* bytes, std::int32_t size, CString& text)
{
	CMemoryReader reader(bytes, size);
	CString value;
	if (CErrorChain* error = reader.readString(value))
	{
		text = CString();
		return ZEM_PASS_UP(error);
	}
	text = value;
	return nullptr;
}

} // namespace zem

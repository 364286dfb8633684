#include "Core/CAppDataStrings.h"

#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"

namespace zem {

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
	CBuffer<std::uint8_t> stored;
	store.readData(key, stored, kStringItem, false);
	if (stored.size() == 0)
		return defaultText;
	CMemoryReader reader(stored.data(), stored.size());
	CString value;
	if (CErrorChain* error = reader.readString(value))
	{
		CErrorChain::release(error);
		return CString();
	}
	return value;
}

} // namespace zem

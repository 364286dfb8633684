#include "Core/CTemplateData.h"

#include "Core/CXMLStringPool.h"

#include <cstring>

namespace zem {

CTemplateData::CTemplateData(
	CXMLStringPool* pool, const CString& tag, const std::uint8_t* bytes, std::uint32_t length, bool inPlace)
	: m_length(length), m_bytes(inPlace ? bytes : nullptr), m_inPlace(inPlace), m_tag(tag), m_pool(pool)
{
	m_pool->addRef();
	if (!inPlace)
	{
		// The loader checked the length against its buffer, which streams keep below 2 GB.
		m_copy.resize(static_cast<int>(length));
		if (length > 0)
			std::memcpy(m_copy.data(), bytes, length);
	}
}

CTemplateData::~CTemplateData()
{
	m_pool->release();
}

} // namespace zem

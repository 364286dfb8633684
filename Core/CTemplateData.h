#pragma once

#include "Core/CBuffer.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CXMLStringPool;

// What a data node of compiled XML leaves in the object that holds it, making that object a
// run-time template: the compiled entry and node of one element, the element's tag and a
// counted reference to the resource's string pool. Bytes of an embedded resource are used in
// place; others are copied (64 bytes inline, else a pooled or large block).
class CTemplateData
{
public:
	// Takes a new reference to the pool.
	CTemplateData(CXMLStringPool* pool, const CString& tag, const std::uint8_t* bytes, std::uint32_t length, bool inPlace);
	~CTemplateData();
	CTemplateData(const CTemplateData&) = delete;
	CTemplateData& operator=(const CTemplateData&) = delete;

	const std::uint8_t* data() const { return m_inPlace ? m_bytes : m_copy.data(); }
	std::uint32_t length() const { return m_length; }
	bool isInPlace() const { return m_inPlace; }
	const CString& tag() const { return m_tag; }
	CXMLStringPool* pool() const { return m_pool; }

private:
	std::uint32_t m_length;
	const std::uint8_t* m_bytes;
	CBuffer<std::uint8_t> m_copy;
	bool m_inPlace;
	CString m_tag;
	CXMLStringPool* m_pool;
};

} // namespace zem

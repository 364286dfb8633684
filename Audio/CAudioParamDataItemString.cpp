/*
 * Copies, writes and reads a text value as one stream string, without writing the item's kind.
 */
#include "Audio/CAudioParamDataItemString.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamData");

CAudioParamDataItem* CAudioParamDataItemString::clone() const
{
	return zemNew<CAudioParamDataItemString>(m_text);
}

CErrorChain* CAudioParamDataItemString::save(COutputStream& stream) const
{
	return ZEM_PASS_UP(stream.writeString(m_text));
}

CErrorChain* CAudioParamDataItemString::load(CInputStream& stream)
{
	if (CErrorChain* error = stream.readString(m_text))
		return ZEM_PASS_UP(error);
	// Only a text of exactly one blank is emptied; two blanks stay as read.
	if (m_text.length() == 1 && m_text.charAt(0) == U' ')
		m_text = "";
	return nullptr;
}

} // namespace zem

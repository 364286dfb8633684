/*
 * Copies, writes and reads a raw block value as one stream buffer; the item's kind is not written
 * here, so the reader must create the right class first.
 */
#include "Audio/CAudioParamDataItemRaw.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamData");

CAudioParamDataItem* CAudioParamDataItemRaw::clone() const
{
	return zemNew<CAudioParamDataItemRaw>(m_bytes);
}

CErrorChain* CAudioParamDataItemRaw::save(COutputStream& stream) const
{
	return ZEM_PASS_UP(stream.writeBuffer(m_bytes));
}

CErrorChain* CAudioParamDataItemRaw::load(CInputStream& stream)
{
	return ZEM_PASS_UP(stream.readBuffer(m_bytes));
}

} // namespace zem

#pragma once

#include "Core/CBuffer.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CUIParam : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* attrBridge(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrSharedAttributeValue(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onGroupChange(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onParamChange(CAttrMap& /*params*/) { return nullptr; }

	// Raw-data access of the editor's side (main thread); until the parameter bridge exists the
	// parameter is inactive: no data item, writes and edit brackets do nothing.
	// The data item of the element, null when inactive or out of range.
	virtual const CBuffer<std::uint8_t>* getDataItem(std::int32_t /*element*/, std::int32_t /*group*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* setDataItem(std::int32_t /*element*/, std::int32_t /*group*/,
		const CBuffer<std::uint8_t>& /*bytes*/)
	{
		return nullptr;
	}
	// A nested edit bracket: the first change inside opens one undo step, the outermost end closes it.
	[[nodiscard]] virtual CErrorChain* beginEdit(std::int32_t /*count*/, std::int32_t /*element*/,
		const std::int32_t* /*elements*/, std::int32_t /*flags*/)
	{
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* endEdit(std::int32_t /*flags*/) { return nullptr; }
};

} // namespace zem

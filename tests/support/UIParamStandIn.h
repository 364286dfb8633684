#pragma once

// A raw-data UI parameter for the palette tests: holds one data item and counts the undo
// steps its edit brackets would make.
#include "Core/CBuffer.h"
#include "UI/CUIParam.h"

#include <cstdint>
#include <vector>

namespace zem_test {

class CUIParamStandIn : public zem::CUIParam
{
public:
	const zem::CBuffer<std::uint8_t>* getDataItem(std::int32_t element, std::int32_t /*group*/) override
	{
		return element == 0 ? &item : nullptr;
	}
	zem::CErrorChain* setDataItem(std::int32_t /*element*/, std::int32_t /*group*/, const zem::CBuffer<std::uint8_t>& bytes) override
	{
		setBytes(std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size()));
		++writes;
		changedInEdit = depth > 0;
		return nullptr;
	}
	zem::CErrorChain* beginEdit(std::int32_t, std::int32_t, const std::int32_t*, std::int32_t) override
	{
		if (depth++ == 0)
			changedInEdit = false;
		return nullptr;
	}
	zem::CErrorChain* endEdit(std::int32_t) override
	{
		if (--depth == 0 && changedInEdit)
			++undoSteps;
		return nullptr;
	}
	void setBytes(const std::vector<std::uint8_t>& bytes)
	{
		item.resize(static_cast<std::int32_t>(bytes.size()));
		for (std::size_t i = 0; i < bytes.size(); ++i)
			item.data()[i] = bytes[i];
	}
	std::vector<std::uint8_t> bytes() const { return std::vector<std::uint8_t>(item.data(), item.data() + item.size()); }

	zem::CBuffer<std::uint8_t> item;
	int writes = 0;
	int undoSteps = 0;
	int depth = 0;
	bool changedInEdit = false;
};

} // namespace zem_test

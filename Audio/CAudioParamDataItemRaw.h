#pragma once

#include "Audio/CAudioParamDataItem.h"
#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

// A raw byte block value (a palette); up to 64 bytes live inside the item.
class CAudioParamDataItemRaw : public CAudioParamDataItem
{
public:
	CAudioParamDataItemRaw() = default;
	explicit CAudioParamDataItemRaw(const CBuffer<std::uint8_t>& bytes) : m_bytes(bytes) {}

	CAudioParamDataItem* clone() const override;
	[[nodiscard]] CErrorChain* save(COutputStream& stream) const override;
	[[nodiscard]] CErrorChain* load(CInputStream& stream) override;
	std::int32_t getDataType() const override { return kParamDataRaw; }

	const CBuffer<std::uint8_t>& getBytes() const { return m_bytes; }
	CBuffer<std::uint8_t>& getBytes() { return m_bytes; }

private:
	CBuffer<std::uint8_t> m_bytes;
};

} // namespace zem

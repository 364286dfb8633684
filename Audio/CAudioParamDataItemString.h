#pragma once

#include "Audio/CAudioParamDataItem.h"
#include "Core/CString.h"

namespace zem {

// A text value (channel and group names). A stored single blank reads back as the empty text.
class CAudioParamDataItemString : public CAudioParamDataItem
{
public:
	CAudioParamDataItemString() = default;
	explicit CAudioParamDataItemString(const CString& text) : m_text(text) {}

	CAudioParamDataItem* clone() const override;
	[[nodiscard]] CErrorChain* save(COutputStream& stream) const override;
	[[nodiscard]] CErrorChain* load(CInputStream& stream) override;
	std::int32_t getDataType() const override { return kParamDataString; }

	const CString& getText() const { return m_text; }

private:
	CString m_text;
};

} // namespace zem

#pragma once

#include "Audio/Converters/CAudioParamConverterRound.h"

namespace zem {

class CAudioParamConverterEnum : public CAudioParamConverterRound
{
public:
	bool isBoolean() const { return m_isBoolean; }

	[[nodiscard]] virtual CErrorChain* attrIsBoolean(CAttrValue& value)
	{
		m_isBoolean = value.getBool();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrStateNames(CAttrValue& /*value*/) { return nullptr; }

private:
	bool m_isBoolean = false;
};

} // namespace zem

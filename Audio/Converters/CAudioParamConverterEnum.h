#pragma once

#include "Audio/Converters/CAudioParamConverterRound.h"
#include "Core/CStringList.h"

namespace zem {

class CAttrValue;

// Stepped values from min to max with state names: the converter's own names ("state-names",
// "Name|Short" pieces) come before the description's. Boolean converters also read
// "true"/"false"/"1"/"0".
class CAudioParamConverterEnum : public CAudioParamConverterRound
{
public:
	double textToValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	double parseTextValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	CString valueToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData* data,
		std::int32_t style, double value) const override;

	// Attribute handlers (main thread, while the definition loads).
	[[nodiscard]] virtual CErrorChain* attrIsBoolean(CAttrValue& value);
	[[nodiscard]] virtual CErrorChain* attrStateNames(CAttrValue& value);

	bool isBoolean() const { return m_isBoolean; }
	const CStringList& getStateNames() const { return m_stateNames; }
	const CStringList& getStateShortNames() const { return m_stateShortNames; }

private:
	// base + the matched state's index, or a boolean's 0 or 1.
	bool matchState(const CAudioParamInfo& info, const CString& text, double base, double& value) const;
	double parseWith(const CAudioParamInfo& info, const CString& text, std::int32_t base, bool* ok) const;
	static CString stateText(const CStringList& names, const CStringList& shortNames, std::int32_t index, std::int32_t style);

	bool m_isBoolean = false;
	CStringList m_stateNames;
	CStringList m_stateShortNames;
};

} // namespace zem

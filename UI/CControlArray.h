#pragma once

#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CControlArray : public CView, public CUIParamUpdateHandler
{
public:
	std::int32_t getElement() const { return m_element; }
	std::int32_t getSelectedObject() const { return m_selectedObject; }

	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& value)
	{
		m_element = value.getInt();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrSelectedObject(CAttrValue& value)
	{
		m_selectedObject = value.getInt();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* onObjectTitleListUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onObjectValueListUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSetObjectValueByString(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onToggleDefaultValue(CAttrMap& /*params*/) { return nullptr; }

private:
	std::int32_t m_element = 0;
	std::int32_t m_selectedObject = -1;
};

} // namespace zem

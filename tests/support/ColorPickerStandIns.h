#pragma once

// Stand-ins for the controls the colour picker drives, with the interfaces it relies on: a UI
// parameter whose "shared-attribute-value" raises "value-changed", and a button whose
// "is-active" raises "state-changed". Registered under test tags with the handlers of the
// real classes.
#include "Core/CAttrValue.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CButton.h"
#include "support/TestTags.h"

#include <cmath>
#include <limits>

namespace zem_test {

class CSimpleUIParamStandIn : public zem::CUIParam
{
public:
	zem::CErrorChain* attrSharedAttributeValue(zem::CAttrValue& value) override
	{
		const double next = value.getDouble();
		if (next == m_value)
			return nullptr;
		m_value = next;
		return raiseEvent(zem::CString("value-changed"), false);
	}

private:
	double m_value = std::numeric_limits<double>::quiet_NaN();
};

class CCheckButtonStandIn : public zem::CButton
{
public:
	zem::CErrorChain* attrIsActive(zem::CAttrValue& value) override
	{
		const bool next = value.getBool();
		if (next == m_active)
			return nullptr;
		m_active = next;
		return raiseEvent(zem::CString("state-changed"), false);
	}

private:
	bool m_active = false;
};

// "test:simple-ui-param" and "test:check-button", with the handlers of "ui:ui-param" and
// "ui:button-base".
inline void registerColorPickerStandIns()
{
	registerTag("test:simple-ui-param", &createObject<CSimpleUIParamStandIn>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:ui-param"))->descriptor;
	});
	registerTag("test:check-button", &createObject<CCheckButtonStandIn>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:button-base"))->descriptor;
	});
}

} // namespace zem_test

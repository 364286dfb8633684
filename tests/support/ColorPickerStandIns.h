#pragma once

// A stand-in for the check box the colour picker drives, with the interface it relies on: a
// button whose "is-active" raises "state-changed". Registered under a test tag with the
// handlers of the real class.
#include "Core/CAttrValue.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "UI/Controls/CButton.h"
#include "support/TestTags.h"

#include <cmath>
#include <limits>

namespace zem_test {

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

// "test:check-button", with the handlers of "ui:button-base".
inline void registerColorPickerStandIns()
{
	registerTag("test:check-button", &createObject<CCheckButtonStandIn>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:button-base"))->descriptor;
	});
}

} // namespace zem_test

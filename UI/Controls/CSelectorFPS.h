#pragma once

#include "UI/Controls/CSelector.h"

namespace zem {

// "ui:selector-fps": buttons titled with frame rates. The active button follows "value" (bound to
// the shared rate), and a press stores the pressed button's title in "shared-attribute"; the
// button lights up once the stored value comes back as "value". Main thread.
class CSelectorFPS : public CSelector
{
public:
	[[nodiscard]] CErrorChain* initChilds() override;
	// From a press that changed the active button: its title goes to the shared attribute.
	[[nodiscard]] CErrorChain* setActiveButton(std::int32_t index, bool isFromPress) override;
	// "value": selectValueButton.
	[[nodiscard]] virtual CErrorChain* attrValue(CAttrValue& value); ZEM_HANDLER_LINE(attrValue)

	// "active-button" becomes the first button whose title reads as "value", or -1.
	[[nodiscard]] CErrorChain* selectValueButton();
};

} // namespace zem

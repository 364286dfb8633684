#pragma once

#include "UI/Controls/CSelector.h"

namespace zem {

// "ui:selector-shared-attr": the active button follows "value" (bound to a shared attribute),
// whose value is the button's index plus "value-incr"; a press stores that value in
// "shared-attribute" ("2" for the fourth button with the increment -1). Main thread.
class CSelectorSharedAttr : public CSelector
{
public:
	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;
	// From a press that changed the active button: index + increment goes to the shared attribute.
	[[nodiscard]] CErrorChain* setActiveButton(std::int32_t index, bool isFromPress) override;
	// "value": "active-button" = value - increment.
	[[nodiscard]] virtual CErrorChain* attrValue(CAttrValue& value); ZEM_HANDLER_LINE(attrValue)

	std::int32_t getValueIncrement() const { return valueIncrement; }

private:
	std::int32_t valueIncrement = 0;
};

} // namespace zem

#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "UI/CUIParamUpdateHandler.h"

#include <cstdint>

namespace zem {

// "ui:ui-param-converter": copies the value of its child UI parameter into an attribute of
// another object ("target", "attr"), so that any attribute in the editor's description can follow
// a parameter without code. The value plus "incr" is written as a double, or in integer mode
// ("is-integer") rounded half away from zero plus "incr" as an integer; "is-ignore-negative"
// then skips negative results. Target, attribute and increment are read at every notification,
// so they may change at run time. Plain handler mode; main thread only.
class CUIParamConverter : public CObject, public CUIParamUpdateHandler
{
public:
	[[nodiscard]] CErrorChain* init() override;
	// Main thread: the UI parameter's elements changed; the target's handler errors come back.
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

private:
	bool isIgnoreNegative = false;
	bool isInteger = false;
};

} // namespace zem

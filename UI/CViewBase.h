#pragma once

#include "UI/CViewBaseCtlEvents.h"

namespace zem {

// A view's placement, state and input parts together.
class CViewBase : public CViewBaseCtlEvents
{
};

} // namespace zem

#pragma once

#include "Core/CObject.h"

namespace zem {

// Collects the data that the editor's visualisations show.
class CAudioVizCollector : public CObject
{
};

} // namespace zem

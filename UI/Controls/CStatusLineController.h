#pragma once

#include "UI/Controls/CFrame.h"

namespace zem {

// The frame of the editor's hint line: when the pointer enters it, the band moves to the
// opposite edge of the window ("placement" bottom ↔ top), so that it never stays over the
// control the user is heading for. The text it shows stays as it is. Main thread.
class CStatusLineController : public CFrame
{
public:
	[[nodiscard]] CErrorChain* onMouseEnter() override;
};

} // namespace zem

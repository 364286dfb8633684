#pragma once

#include "UI/Controls/CFrame.h"

namespace zem {

// The frame of the editor's hint line: when the pointer enters it, the band moves to the
// opposite edge of the window ("placement" bottom ↔ top), so that it never stays over the
// control the user is heading for. The text it shows stays as it is. The band stays at the top
// only while the pointer is where it lay at the bottom: the pointer leaving the band once it has
// moved brings it back at once unless the pointer is still in that place (where the view of the
// place, in the window's description, brings it back later). Main thread.
class CStatusLineController : public CFrame
{
public:
	[[nodiscard]] CErrorChain* onMouseEnter() override;
	[[nodiscard]] CErrorChain* onMouseExit() override;

private:
	// Whether the pointer lies where the band lies when placed at the bottom of its parent.
	bool isPointerOverBottomPlace();
};

} // namespace zem

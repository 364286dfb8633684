#pragma once

#include "UI/Controls/CFrame.h"

namespace zem {

// The frame of the editor's hint line: when the pointer enters it, the band moves to the
// opposite edge of the window ("placement" bottom ↔ top), so that it never stays over the
// control the user is heading for. The text it shows stays as it is. The band stays at the top
// only while the pointer is where it lay at the bottom: the pointer leaving the band once it has
// moved brings it back at once unless the pointer is still in that place (where the view of the
// place, in the window's description, brings it back later), and so does the pointer leaving the
// window. At the top the band only shows: the pointer goes through it and what it holds to the
// controls below, which a jump from the bottom edge straight to them finds there. Main thread.
class CStatusLineController : public CFrame
{
public:
	[[nodiscard]] CErrorChain* onMouseEnter() override;
	[[nodiscard]] CErrorChain* onMouseExit() override;
	// Any change of place, the band's own or one the window's description makes.
	[[nodiscard]] CErrorChain* attrPlacement(CAttrValue& value) override;

private:
	// Whether the pointer lies where the band lies when placed at the bottom of its parent.
	bool isPointerOverBottomPlace();
	// Through: the hit test passes over the object's views and those below them; otherwise each
	// takes the pointer again as its "is-decorative" says.
	static void letPointerThrough(CObject* object, bool through);
};

} // namespace zem

#pragma once

#include "Other/CColor.h"
#include "UI/CView.h"

namespace zem {

// A view filled with one colour its owner writes from code (the colour picker's pad shows the
// selected hue through one); whoever changes the colour asks for the repaint. Until then it
// draws opaque white. Tag "ui:color-fill". Main thread; draw runs on the render threads and
// only reads the colour.
class CColorFill : public CView
{
public:
	CColorFill() { color.opacity = 1.0; }

	void draw(CSector& sector) override;

	CColor color;
};

} // namespace zem

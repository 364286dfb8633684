#pragma once

#include "Other/CColor.h"
#include "UI/CView.h"

namespace zem {

// A view filled with its colour; whoever changes the colour asks for the repaint. Main thread.
class CColorFill : public CView
{
public:
	CColor color;
};

} // namespace zem

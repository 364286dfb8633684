#pragma once

#include "UI/CAreaRect.h"

namespace zem {

// What a text wrapper needs of the view that owns it. Rectangles are in the view's text
// coordinates. Main thread.
class CTextWrapperOwner
{
public:
	// The window scale that text is laid out at.
	virtual double textWindowScale() const = 0;
	// Brings the view's draw regions up to date, then marks the rectangle for repainting.
	virtual void repaintTextRect(const CAreaRect& rect) = 0;
	// Marks the whole view for repainting.
	virtual void repaintTextView() = 0;
	// Queues a view-area update, as after a change of the active paragraph.
	virtual void queueTextAreaUpdate() = 0;

protected:
	~CTextWrapperOwner() = default;
};

} // namespace zem

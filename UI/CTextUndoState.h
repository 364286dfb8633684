#pragma once

#include "Core/CStringList.h"
#include "UI/CTextCursor.h"

namespace zem {

// A snapshot of an editable text: every paragraph's shown text and where the caret was.
struct CTextUndoState
{
	CTextCursor cursor;
	// The caret line's place in the chain of all lines (0 = first), -1 without a line.
	int lineIndex = -1;
	CStringList texts;
};

} // namespace zem

#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CString.h"

namespace zem {

class CErrorChain;
struct CAreaRect;

// What an area tells its view: its new rectangles, and the request to measure its content.
// The second base of every view, so each view is its own area's handler. Main thread.
class CViewAreaUpdateHandler : public CCheckedObject
{
public:
	// Set from the attribute "debug" and the view's full name when the view initialises.
	bool isDebug = false;
	CString debugName;

	// "(x y; width x height)" with two decimals.
	static CString rectToText(const CAreaRect& r);

	// Main thread: the total rectangle (the whole content of a scrollable view) and the part of
	// it left after clipping by the ancestors, both in device pixels. With isDebug set the base
	// logs both, the clip as "no" when it equals the total.
	[[nodiscard]] virtual CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip);
	// Main thread: a view that knows its content size sets its area's compact size here.
	[[nodiscard]] virtual CErrorChain* updateCompactSize() { return nullptr; }
};

} // namespace zem

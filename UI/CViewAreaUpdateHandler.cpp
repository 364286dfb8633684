/*
 * Logs an area's new rectangles as text when the handler's debug flag is set. The area hands in
 * both rectangles, each is formatted to two decimals, and the clip is compared with the total by
 * the layout graph's own test for a change. Logging changes no state, and the result is null with
 * or without it.
 */
#include "UI/CViewAreaUpdateHandler.h"

#include "Core/CLogWriter.h"
#include "UI/CAreaRect.h"
#include "UI/CLayoutGraph.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zem {

namespace {

// Hundredths, rounded half away from zero.
CString toFixed(double x)
{
	const double hundredths = x * 100.0;
	// Negatives are mirrored: -0.125 gives -12.5, then -13, where floor(x + 0.5) alone would give
	// -12.
	const double rounded = hundredths < 0.0 ? -std::floor(0.5 - hundredths) : std::floor(hundredths + 0.5);
	return CString::fromFixed(static_cast<std::int64_t>(rounded), 2);
}

bool isSameRect(const CAreaRect& a, const CAreaRect& b)
{
	return !CLayoutGraph::isChange(a.x, b.x) && !CLayoutGraph::isChange(a.y, b.y) &&
		!CLayoutGraph::isChange(a.width, b.width) && !CLayoutGraph::isChange(a.height, b.height);
}

} // namespace

CString CViewAreaUpdateHandler::rectToText(const CAreaRect& r)
{
	CString text("(");
	text += toFixed(r.x);
	text += " ";
	text += toFixed(r.y);
	text += "; ";
	text += toFixed(r.width);
	text += " x ";
	text += toFixed(r.height);
	text += ")";
	return text;
}

CErrorChain* CViewAreaUpdateHandler::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (!isDebug)
		return nullptr;
	const CString totalText = rectToText(total).toNarrow();
	const CString clipText = isSameRect(clip, total) ? CString("no") : rectToText(clip).toNarrow();
	char line[1024];
	// A line too long for the buffer is cut at 1023 characters and still ends with a zero.
	std::snprintf(line, sizeof line, "handleViewAreaUpdate \"%s\" Total=%s Clip=%s", debugName.toNarrow().c_str(),
		totalText.c_str(), clipText.c_str());
	writeLog(line);
	return nullptr;
}

} // namespace zem

#pragma once

namespace zem {

// A position in laid-out text: the caret and both ends of the selection are one each. It holds
// the line's top rather than a line pointer, so it survives a re-layout and finds its line again
// through CTextWrapper::findLineAtY.
struct CTextCursor
{
	// No position (the hidden caret).
	static constexpr double kNoLine = -1.0;
	// The position was asked for but found no line.
	static constexpr double kLineNotFound = -1000.0;

	double lineTop = kNoLine;
	// Character offset in the paragraph's parsed text.
	int offset = 0;
	// From the text area's left edge.
	double x = 0.0;
	// Kept for vertical moves.
	double preferredX = 0.0;
	// The paragraph the cursor was last placed in (-1: none), so that the caret can follow its
	// text position when the lines move.
	int paragraph = -1;

	// Same line top and x (up to rounding) and the same offset; preferred x and the paragraph
	// are not compared.
	bool equals(const CTextCursor& other) const;
};

} // namespace zem

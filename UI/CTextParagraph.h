#pragma once

#include "Core/CPtrList.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "UI/CTextLine.h"

namespace zem {

// One paragraph of a text wrapper: its text and the lines it was laid out into.
class CTextParagraph
{
public:
	// The colour names of the paragraph's coloured inline images, in parse order; glyphs refer
	// to them by index.
	CStringList imageColorNames;
	// The sum of its lines' heights.
	double height = 0.0;
	// The text given began with "[N/A]".
	bool unavailable = false;
	CPtrList<CTextLine> lines;
	// Top of the paragraph, above its paragraph spacing.
	double startY = 0.0;
	// The shown text: the given text without a leading "[N/A]", cut to the maximum length.
	CString text;
	// The text exactly as it was given.
	CString sourceText;
};

} // namespace zem

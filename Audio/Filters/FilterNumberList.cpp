/*
 * Turns a comma-separated attribute into doubles by splitting the text, then converting the
 * remaining pieces in order.
 */
#include "Audio/Filters/FilterNumberList.h"

#include "Core/CStringList.h"

namespace zem {

void parseFilterNumberList(const CString& text, double fallback, CArray<double>& out)
{
	CStringList pieces;
	text.split(pieces, U',', true, true);
	for (const CString* piece : pieces)
		out.add(piece->toDouble(nullptr, fallback));
}

} // namespace zem

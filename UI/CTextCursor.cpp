/*
 * Compares two text cursors, with a rounding tolerance for their two coordinates.
 */
#include "UI/CTextCursor.h"

#include "UI/ColorArithmetic.h"

namespace zem {

bool CTextCursor::equals(const CTextCursor& other) const
{
	return offset == other.offset && nearlyEqual(lineTop, other.lineTop) && nearlyEqual(x, other.x);
}

} // namespace zem

/*
 * Default for bridges with nothing waiting: dropPosted ignores both its arguments.
 */
#include "Core/CObjectEventBridge.h"

namespace zem {

void CObjectEventBridge::dropPosted(const CString&, const CString&)
{
}

} // namespace zem

#include "UI/CIntervalTimer.h"

#include "Platform/CPlatformSystem.h"

namespace zem {

CIntervalTimer::CIntervalTimer() : m_creationTimeNs(CPlatformSystem::rawMonotonicNs())
{
}

} // namespace zem

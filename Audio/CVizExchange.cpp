/*
 * Stamps the object with the raw monotonic clock at construction.
 */
#include "Audio/CVizExchange.h"

#include "Platform/CPlatformSystem.h"

namespace zem {

CVizExchange::CVizExchange() : m_creationTimeNs(CPlatformSystem::rawMonotonicNs())
{
}

} // namespace zem

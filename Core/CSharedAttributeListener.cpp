/*
 * Turns a store notification into an event posted by the owner.
 */
#include "Core/CSharedAttributeListener.h"

#include "Core/CSharedAttribute.h"

namespace zem {

void CSharedAttributeListener::onUpdate(const CUpdateInfo* /*info*/)
{
	owner->postUpdate();
}

} // namespace zem

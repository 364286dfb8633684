#include "Audio/CAudioParamLock.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamNetwork.h"

namespace zem {

CAudioParamLock::CAudioParamLock(CAudioParam* lockedParam, CAudioParamLock* held)
	: param(lockedParam), enclosing(held == nullptr ? nullptr : (held->enclosing != nullptr ? held->enclosing : held))
{
	if (enclosing != nullptr)
		return;
	if (param->collector != nullptr)
		param->collector->beginUpdate();
	if (CAudioParamNetwork* network = param->network.load())
	{
		networkMutex = &network->mutex;
		networkMutex->lock();
	}
	param->mutex.lock();
}

CAudioParamLock::~CAudioParamLock()
{
	if (enclosing != nullptr)
		return;
	param->mutex.unlock();
	if (networkMutex != nullptr)
		networkMutex->unlock();
	if (param->collector != nullptr)
		param->collector->endUpdate(CAudioParamCollector::kEndUpdate);
}

CAudioParamLock* CAudioParamLock::coveringLock(CAudioParamLock* held, const CAudioParam* param)
{
	if (held == nullptr)
		return nullptr;
	CAudioParamLock* root = held->enclosing != nullptr ? held->enclosing : held;
	const CAudioParamNetwork* network = param->network.load();
	return network != nullptr && root->networkMutex == &network->mutex ? root : nullptr;
}

} // namespace zem

#include "Audio/CAudioParamLock.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamNetwork.h"

namespace zem {

CAudioParamLock::CAudioParamLock(CAudioParam* lockedParam, CAudioParamLock* held, bool readOnly)
	: param(lockedParam), enclosing(held == nullptr ? nullptr : (held->enclosing != nullptr ? held->enclosing : held)),
	  isReadOnly(readOnly)
{
	if (enclosing != nullptr)
		return;
	if (param->collector != nullptr && !isReadOnly)
		param->collector->beginUpdate();
	// A network merge re-points the parameter while holding every mutex involved: the network
	// read before the lock must still be the parameter's once it is held, else try again.
	for (;;)
	{
		CAudioParamNetwork* network = param->network.load();
		if (network == nullptr)
		{
			param->mutex.lock();
			if (param->network.load() == nullptr)
				return;
			param->mutex.unlock();
			continue;
		}
		network->mutex.lock();
		if (param->network.load() == network)
		{
			networkMutex = &network->mutex;
			param->mutex.lock();
			return;
		}
		network->mutex.unlock();
	}
}

CAudioParamLock::~CAudioParamLock()
{
	if (enclosing != nullptr)
		return;
	param->mutex.unlock();
	if (networkMutex != nullptr)
		networkMutex->unlock();
	if (param->collector != nullptr && !isReadOnly)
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

#include "Audio/CAudioParamCollector.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CStringList.h"
#include "Core/CUnfairLockGuard.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <functional>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamCollector");

CAudioParamCollector::~CAudioParamCollector()
{
	// Shared parameters listen to this collector: they go first, last first.
	m_sharedParams.clear();
	zemDelete(m_hostEdits);
	freeParamChangeList(m_pendingChanges);
	freeRetiredChanges();
}

CErrorChain* CAudioParamCollector::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectByAttr<CAudioEnv>(CString("env"), m_env, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_isClaimingEnabled = false;
	m_updateLevel = 0;
	m_registryUpdateLevel = 0;
	return nullptr;
}

CAudioParam* CAudioParamCollector::findParam(const CString& fullName) const
{
	std::lock_guard guard(m_mutex);
	return m_params.findValue(fullName);
}

void CAudioParamCollector::getParamNames(CStringList& names) const
{
	names.clear();
	std::lock_guard guard(m_mutex);
	for (const auto& node : m_params)
		names.add(node.key);
}

CAudioParam* CAudioParamCollector::getParam(const CString& fullName)
{
	std::lock_guard guard(m_mutex);
	auto* node = m_params.findOrInsert(fullName);
	CAudioParam* param = &node->value;
	if (param->collector == nullptr)
	{
		param->collector = this;
		param->name = &node->key;
		if (m_isClaimingEnabled)
			offer(param);
	}
	return param;
}

// Enumerated registries first, the first claim ending the round; else every other registry,
// most specific prefix first, each free to claim.
void CAudioParamCollector::offer(CAudioParam* param)
{
	const CString& name = param->getName();
	auto claims = [&](CAudioParamRegistry* registry) {
		const CString prefix = registry->getHierarchyPrefix();
		return prefix.length() < name.length() && name.substring(0, prefix.length()).equals(prefix)
			&& registry->claimParam(param);
	};
	for (CAudioParamRegistry* registry : m_registries)
		if (registry->isEnumerated() && claims(registry))
			return;
	for (CAudioParamRegistry* registry : m_registries)
		if (!registry->isEnumerated())
			(void)claims(registry);
}

CAudioParam* CAudioParamCollector::getRemappedParam(const CString& fullName)
{
	CString name = fullName;
	// addRemap refuses cycles; the step bound guards against a table changed behind its back.
	for (int steps = 0; steps <= m_remaps.count(); ++steps)
	{
		const CRemap* remap = m_remaps.findValue(name);
		if (remap == nullptr)
			return getParam(name);
		name = remap->target;
	}
	writeLog((CString("Parameter remap cycle at '") + name.toNarrow().c_str() + "'.").toNarrow().c_str(), true);
	return getParam(name);
}

bool CAudioParamCollector::isRemapped(const CString& fullName) const
{
	const CRemap* remap = m_remaps.findValue(fullName);
	return remap != nullptr && !remap->target.equals(fullName);
}

bool CAudioParamCollector::addRemap(const CString& fullName, const CString& target)
{
	// Following the target must never lead back to the name.
	CString step = target;
	for (int steps = 0; steps <= m_remaps.count() + 1; ++steps)
	{
		if (step.equals(fullName))
		{
			writeLog((CString("Parameter remap '") + fullName.toNarrow().c_str() + "' -> '" + target.toNarrow().c_str()
						 + "' refused: it would make a cycle.")
						 .toNarrow()
						 .c_str(),
				true);
			return false;
		}
		const CRemap* next = m_remaps.findValue(step);
		if (next == nullptr)
			break;
		step = next->target;
	}
	CRemap& remap = m_remaps.findOrInsert(fullName)->value;
	remap.target = target;
	++remap.uses;
	return true;
}

void CAudioParamCollector::releaseRemap(const CString& fullName)
{
	auto* node = m_remaps.find(fullName);
	if (node != nullptr && --node->value.uses <= 0)
		m_remaps.erase(node);
}

void CAudioParamCollector::addRegistry(CAudioParamRegistry* registry)
{
	std::lock_guard guard(m_mutex);
	m_registriesByPrefix.findOrInsert(registry->getHierarchyPrefix().length())->value.add(registry);
	rebuildRegistryList();
}

void CAudioParamCollector::removeRegistry(CAudioParamRegistry* registry)
{
	std::lock_guard guard(m_mutex);
	auto* list = m_registriesByPrefix.findValue(registry->getHierarchyPrefix().length());
	for (int i = 0; list != nullptr && i < list->count(); ++i)
	{
		if ((*list)[i] == registry)
		{
			list->removeAt(i);
			break;
		}
	}
	rebuildRegistryList();
}

void CAudioParamCollector::rebuildRegistryList()
{
	m_registries.clear();
	for (auto* node = m_registriesByPrefix.last(); node != nullptr; node = decltype(m_registriesByPrefix)::previous(node))
		for (CAudioParamRegistry* registry : node->value)
			m_registries.add(registry);
}

CAudioParamRegistry* CAudioParamCollector::findRegistry(const CString& fullName) const
{
	std::lock_guard guard(m_mutex);
	for (CAudioParamRegistry* registry : m_registries)
		if (registry->getFullName().equals(fullName))
			return registry;
	return nullptr;
}

// Registries take their own mutex before this collector's (they create parameters while applying
// presets): their default presets are applied outside the collector's mutex.
void CAudioParamCollector::enableClaiming()
{
	CArray<CAudioParamRegistry*> registries;
	{
		std::lock_guard guard(m_mutex);
		if (m_isClaimingEnabled)
			return;
		m_isClaimingEnabled = true;
		for (auto& node : m_params)
			offer(&node.value);
		registries = m_registries;
	}
	for (CAudioParamRegistry* registry : registries)
		registry->applyDefaultPreset();
}

void CAudioParamCollector::beginUpdate()
{
	CUnfairLockGuard guard(m_spinLock);
	++m_updateLevel;
}

void CAudioParamCollector::beginRegistryUpdate()
{
	CUnfairLockGuard guard(m_spinLock);
	++m_registryUpdateLevel;
}

void CAudioParamCollector::endUpdate(int kind)
{
	for (;;)
	{
		CHostEditBatch* batch = nullptr;
		{
			CUnfairLockGuard guard(m_spinLock);
			const std::int32_t level = m_updateLevel - (kind == kEndUpdate ? 1 : 0);
			const std::int32_t registryLevel = m_registryUpdateLevel - (kind == kEndRegistryUpdate ? 1 : 0);
			if (level > 0 || registryLevel > 0 || m_hostEdits == nullptr)
			{
				m_updateLevel = level;
				m_registryUpdateLevel = registryLevel;
				return;
			}
			batch = m_hostEdits;
			m_hostEdits = nullptr;
		}
		// Outside every lock: the host may call back into the plug-in.
		deliver(batch);
	}
}

void CAudioParamCollector::deliver(CHostEditBatch* batch)
{
	for (std::int32_t i = 0; i < batch->count; ++i)
		batch->entries[i].bridge->performHostEdit(batch->entries[i].index, batch->entries[i].value);
	zemDelete(batch);
}

void CAudioParamCollector::queueNotification(CAudioExtParamHostBridge* bridge, std::int32_t index, double normalized)
{
	CUnfairLockGuard guard(m_spinLock);
	if (m_hostEdits == nullptr)
		m_hostEdits = zemNew<CHostEditBatch>();
	CHostEditBatch& batch = *m_hostEdits;
	if (batch.count >= batch.entries.size())
		batch.entries.resize(grownCapacity(batch.entries.size(), batch.count + 1));
	batch.entries[batch.count++] = CHostEdit{bridge, index, normalized};
}

void CAudioParamCollector::postChange(CAudioParam* param, const CAudioParamValueBlock& block, bool isImmediate)
{
	if (isImmediate || m_env == nullptr)
	{
		param->applyToProcessing(block);
		return;
	}
	CAudioParamChange* change = CAudioParamChange::create(param, block);
	CUnfairLockGuard guard(m_env->stateLock);
	if (m_pendingChanges == nullptr)
		m_pendingChanges = zemNew<CAudioParamChangeList>();
	if (mergesPending() && m_pendingChanges->tryMerge(param, change->block))
		CAudioParamChange::destroy(change);
	else
		m_pendingChanges->add(change);
}

void CAudioParamCollector::queueChanges(CAudioParamChangeList*& list)
{
	freeRetiredChanges();
	if (list == nullptr)
		return;
	if (m_env == nullptr)
	{
		applyPendingChanges(list);
		return;
	}
	CUnfairLockGuard guard(m_env->stateLock);
	if (m_pendingChanges == nullptr)
	{
		m_pendingChanges = list;
		list = nullptr;
	}
	else if (!mergesPending())
		m_pendingChanges->append(*list);
	else
		m_pendingChanges->mergeList(*list);
}

// While processing, every change reaches the audio thread on its own; a host that keeps
// processing on without calling process would let them pile up, so past the bound only the
// latest value per parameter, group and element is kept.
bool CAudioParamCollector::mergesPending() const
{
	return !m_env->isProcessing.load(std::memory_order_relaxed) || m_pendingChanges->count() >= kPendingBound;
}

CAudioParamChangeList* CAudioParamCollector::takePendingChanges()
{
	if (m_env == nullptr || !m_env->stateLock.tryLock())
		return nullptr;
	CAudioParamChangeList* list = m_pendingChanges;
	m_pendingChanges = nullptr;
	m_env->stateLock.unlock();
	return list;
}

void CAudioParamCollector::applyPendingChanges(CAudioParamChangeList*& list)
{
	if (list == nullptr)
		return;
	for (CAudioParamChange* change = list->head; change != nullptr; change = change->next)
		change->param->applyToProcessing(*change);
}

namespace {

// Records whose freeing would reach the system heap: items (string or raw content) or a value
// buffer beyond the pooled sizes.
bool freesToTheHeap(const CAudioParamChange& change)
{
	return change.dataSet.count() > 0
		|| static_cast<std::size_t>(change.valueBuffer.size()) * sizeof(double) > CZemMemAllocator::kMaxPooledSize;
}

} // namespace

void CAudioParamCollector::retireChanges(CAudioParamChangeList*& list)
{
	if (list == nullptr)
		return;
	CAudioParamChange* change = list->head;
	list->head = nullptr;
	list->tail = nullptr;
	list->length = 0;
	while (change != nullptr)
	{
		CAudioParamChange* next = change->next;
		if (freesToTheHeap(*change))
		{
			// One pusher (the audio thread), one taker that empties the whole stack: no ABA.
			change->next = m_retired.load(std::memory_order_relaxed);
			while (!m_retired.compare_exchange_weak(change->next, change, std::memory_order_release, std::memory_order_relaxed))
			{
			}
		}
		else
		{
			CAudioParamChange::destroy(change);
		}
		change = next;
	}
	freeParamChangeList(list);
}

void CAudioParamCollector::freeRetiredChanges()
{
	CAudioParamChange* change = m_retired.exchange(nullptr, std::memory_order_acquire);
	while (change != nullptr)
	{
		CAudioParamChange* next = change->next;
		CAudioParamChange::destroy(change);
		change = next;
	}
}

} // namespace zem

namespace zem {

// Every network involved is locked (in address order) while its members are re-pointed: a thread
// inside a change of one of them finishes first, and lockers that read the old network find
// out once they hold it (CAudioParamLock), so no member is ever locked under two mutexes.
void CAudioParamCollector::joinNetwork(CAudioParam* const* params, int count)
{
	std::lock_guard joins(m_networkMutex);
	CArray<CAudioParamNetwork*> involved;
	CAudioParamNetwork* target = nullptr;
	for (int i = 0; i < count; ++i)
	{
		CAudioParamNetwork* network = params[i]->network.load();
		if (network == nullptr || std::find(involved.begin(), involved.end(), network) != involved.end())
			continue;
		involved.add(network);
		target = target != nullptr ? target : network;
	}
	if (target == nullptr)
	{
		target = m_networks.addNew();
		involved.add(target);
	}
	std::sort(involved.begin(), involved.end(), std::less<CAudioParamNetwork*>());
	for (CAudioParamNetwork* network : involved)
		network->mutex.lock();
	for (int i = 0; i < count; ++i)
	{
		CAudioParamNetwork* other = params[i]->network.load();
		if (other == target)
			continue;
		if (other == nullptr)
		{
			params[i]->network.store(target);
			target->members.add(params[i]);
			continue;
		}
		// A network merged away stays allocated (empty) until the collector goes: a locker may
		// still be about to take its mutex, and finds out then.
		for (CAudioParam* member : other->members)
		{
			member->network.store(target);
			target->members.add(member);
		}
		other->members.clear();
	}
	for (int i = involved.count() - 1; i >= 0; --i)
		involved[i]->mutex.unlock();
}

void CAudioParamCollector::deferValue(
	CAudioParam* param, std::int32_t group, double value, std::int32_t element, const void* source)
{
	if (!m_deferred.put(param, group, element, source, value))
		m_droppedValues.fetch_add(1, std::memory_order_relaxed);
}

void CAudioParamCollector::cancelDeferredValue(const CAudioParam* param, std::int32_t group, std::int32_t element)
{
	m_deferred.cancel(param, group, element);
}

void CAudioParamCollector::replayDeferredValues()
{
	freeRetiredChanges();
	m_deferred.takeAll([](CAudioParam* param) { return CAudioParamLock(param, nullptr); },
		[](CAudioParam* param, std::int32_t group, std::int32_t element, const void* source, double value,
			CAudioParamLock& lock) {
			if (element < 0)
				param->setValue(group, source, &lock, value);
			else
				param->setElementValue(group, element, source, &lock, value);
		});
	for (CSharedParam* shared : m_sharedParams)
		shared->runDueTasks();
	if (const std::int32_t dropped = m_droppedValues.exchange(0))
		writeLog((CString("Audio thread parameter values dropped: ") + CString::fromInt(dropped).c_str()).toNarrow().c_str(), true);
}

} // namespace zem

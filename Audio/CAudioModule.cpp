/*
 * Gives a module its link to the owning terminal and to the block's buffers. registerParam files a
 * slot's change flag under its key and hands the terminal the address of the slot's storage
 * pointer; readParam later looks through that pointer at the module's group and element, and
 * readInteger builds on it. Lookups that need an owner fall back to null, false or 0 without one.
 * Buffers carry a reference count, which shareBuffer raises.
 */
#include "Audio/CAudioModule.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessTerminalBase.h"

#include <algorithm>
#include <cmath>

namespace zem {

void CAudioModule::ensureParamFlags(std::int32_t count)
{
	if (count <= paramFlagCount)
		return;
	if (count > paramFlagArraySize)
	{
		paramFlags.resize(count);
		paramFlagArraySize = count;
	}
	// Clears just the new entries, so flags set earlier stay. With 2 entries and a flag for index
	// 5, entries 2 to 5 become null and setParamFlag then fills 5.
	std::fill(paramFlags.data() + paramFlagCount, paramFlags.data() + count, nullptr);
	paramFlagCount = count;
}

void CAudioModule::setParamFlag(std::int32_t index, std::uint8_t* flag)
{
	if (index < 0)
		return;
	ensureParamFlags(index + 1);
	paramFlags[index] = flag;
}

void CAudioModule::registerParam(std::int32_t key, CParamSlot& slot)
{
	// The table keeps the slot's address, so the slot must live as long as the module uses the
	// table.
	setParamFlag(key, &slot.changed);
	if (auto* terminal = dynamic_cast<CAudioProcessTerminalBase*>(owner))
		CAudioProcessTerminalBase::regModuleParam(terminal, key, &slot.storage);
}

double CAudioModule::readParam(const CParamSlot& slot, double unbound) const
{
	if (slot.storage == nullptr)
		return unbound;
	const double* value = slot.storage->getElement(group, element);
	return value != nullptr ? *value : unbound;
}

bool CAudioModule::joinsPlayingStream() const
{
	const auto* terminal = dynamic_cast<const CAudioProcessTerminalBase*>(owner);
	const CAudioEnv* env = ownerEnv();
	return terminal != nullptr && terminal->isAtRest && env != nullptr
		&& env->hasPlayedSinceStart.load(std::memory_order_relaxed);
}

const CAudioEnv* CAudioModule::ownerEnv() const
{
	const CAudioProcessContext* context = owner != nullptr ? owner->context : nullptr;
	return context != nullptr ? context->env : nullptr;
}

CAudioEnv* CAudioModule::ownerEnv()
{
	const CAudioProcessContext* context = owner != nullptr ? owner->context : nullptr;
	return context != nullptr ? context->env : nullptr;
}

std::int32_t CAudioModule::ownerInputLatency() const
{
	return owner != nullptr ? std::max(owner->inputLatency, 0) : 0;
}

bool CAudioModule::hasValue(const CParamSlot& slot) const
{
	return slot.storage != nullptr && slot.storage->getElement(group, element) != nullptr;
}

CAudioChannelSource* CAudioModule::findPortInput(std::int32_t port) const
{
	CAudioChannelSource* found = nullptr;
	if (auto* terminal = dynamic_cast<CAudioProcessTerminalBase*>(owner); terminal != nullptr && inputCount > 0)
		CAudioProcessTerminalBase::findPortInputs(terminal, &found, inputs, 1, port);
	return found;
}

double* CAudioModule::shareBuffer(double* buffer)
{
	if (buffer != nullptr)
		++CAudioBufferCache::header(buffer)->referenceCount;
	return buffer;
}

double* CAudioModule::acquireOutput() const
{
	return static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(frames) * sizeof(double)));
}

const double* CAudioModule::inputOrSilence(std::int32_t i, double* silence) const
{
	// An input index past the count, a missing channel and a channel without a buffer are treated
	// alike.
	if (i < inputCount && inputs[i] != nullptr && inputs[i]->buffer != nullptr)
		return inputs[i]->buffer;
	std::fill(silence, silence + frames, 0.0);
	return silence;
}

std::int32_t CAudioModule::readInteger(const CParamSlot& slot, std::int32_t unbound) const
{
	const double value = readParam(slot, unbound);
	// NaN has to go first: clamp would let it through, and casting it to an integer is undefined.
	// The limit of 2^30 fits the result type, so 1e12 gives 1073741824.
	if (std::isnan(value))
		return 0;
	constexpr double kLimit = 1 << 30;
	return static_cast<std::int32_t>(std::round(std::clamp(value, -kLimit, kLimit)));
}

} // namespace zem

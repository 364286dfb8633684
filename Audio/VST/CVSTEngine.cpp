/*
 * Keeps the engine factory in one atomic pointer, null until set, whose release store pairs with
 * the acquire load.
 */
#include "Audio/VST/CVSTEngine.h"

#include <atomic>

namespace zem {

namespace {

std::atomic<CVSTEngineFactory> engineFactory{nullptr};

} // namespace

void setVSTEngineFactory(CVSTEngineFactory factory)
{
	engineFactory.store(factory, std::memory_order_release);
}

CVSTEngineFactory vstEngineFactory()
{
	return engineFactory.load(std::memory_order_acquire);
}

} // namespace zem

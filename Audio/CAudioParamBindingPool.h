#pragma once

#include "Audio/CAudioParamBinding.h"
#include "Core/CArray.h"
#include "Core/CUnfairLock.h"

namespace zem {

// Binding records in pages of 256, recycled through a free list, so binding and unbinding do
// not allocate after warm-up. Its lock also guards every binding list of the collector's
// parameters; it is spun, never blocking, so the audio thread may take it.
class CAudioParamBindingPool
{
public:
	static constexpr int kPageRecords = 256;

	CAudioParamBindingPool() = default;
	~CAudioParamBindingPool();
	CAudioParamBindingPool(const CAudioParamBindingPool&) = delete;
	CAudioParamBindingPool& operator=(const CAudioParamBindingPool&) = delete;

	// Call with the lock held.
	CAudioParamBinding* take();
	void give(CAudioParamBinding* binding);

	CUnfairLock lock;

private:
	void addPage();

	CArray<CAudioParamBinding*> m_pages;
	CAudioParamBinding* m_free = nullptr;
};

} // namespace zem

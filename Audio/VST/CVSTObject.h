#pragma once

#include "Audio/VST/VSTTypes.h"

#include <atomic>

namespace zem {

// The reference count of the objects the plug-in hands to a host. A new object starts with one
// reference, owned by whoever created it; the last release deletes it. Every live object is
// counted, so unloading can tell whether a host still holds one.
class CVSTObject
{
public:
	CVSTObject() { s_liveObjects.fetch_add(1, std::memory_order_relaxed); }
	CVSTObject(const CVSTObject&) = delete;
	CVSTObject& operator=(const CVSTObject&) = delete;

	// Any thread.
	vst::uint32 addReference() { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }
	// Any thread; deletes the object when the count reaches 0.
	vst::uint32 releaseReference();
	vst::uint32 referenceCount() const { return m_references.load(std::memory_order_relaxed); }

	// Objects of the plug-in alive in this process.
	static int liveObjects() { return s_liveObjects.load(std::memory_order_acquire); }

protected:
	virtual ~CVSTObject() { s_liveObjects.fetch_sub(1, std::memory_order_release); }

private:
	std::atomic<vst::uint32> m_references{1};
	static std::atomic<int> s_liveObjects;
};

} // namespace zem

// FUnknown's counting for a class derived from CVSTObject and one or more interfaces: one
// override fills the slots of every interface base.
#define ZEM_VST_REFERENCE_COUNTING \
	zem::vst::uint32 addRef() override { return addReference(); } \
	zem::vst::uint32 release() override { return releaseReference(); }

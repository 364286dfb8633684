#pragma once

#include "Audio/VST/VSTInterfaces.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zem_test {

// A host's parameter changes whose first reading holds the block inside process() until the test
// lets it go: a block that stays inside the plug-in for as long as a test needs.
class CHeldParameterChanges final : public zem::vst::IParameterChanges
{
public:
	explicit CHeldParameterChanges(zem::vst::IParameterChanges& inner) : m_inner(inner) {}
	CHeldParameterChanges(const CHeldParameterChanges&) = delete;
	CHeldParameterChanges& operator=(const CHeldParameterChanges&) = delete;

	zem::vst::tresult queryInterface(const char*, void** obj) override
	{
		*obj = nullptr;
		return zem::vst::kNoInterface;
	}
	zem::vst::uint32 addRef() override { return 1; }
	zem::vst::uint32 release() override { return 1; }
	zem::vst::int32 getParameterCount() override
	{
		std::unique_lock lock(m_mutex);
		m_isHeld = true;
		m_changed.notify_all();
		m_changed.wait(lock, [this] { return m_isLetGo; });
		return m_inner.getParameterCount();
	}
	zem::vst::IParamValueQueue* getParameterData(zem::vst::int32 index) override { return m_inner.getParameterData(index); }
	zem::vst::IParamValueQueue* addParameterData(const zem::vst::ParamID& id, zem::vst::int32& index) override
	{
		return m_inner.addParameterData(id, index);
	}

	// False when no block came within 5 s.
	bool waitUntilHeld()
	{
		std::unique_lock lock(m_mutex);
		return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_isHeld; });
	}
	void letGo()
	{
		const std::lock_guard lock(m_mutex);
		m_isLetGo = true;
		m_changed.notify_all();
	}

private:
	zem::vst::IParameterChanges& m_inner;
	std::mutex m_mutex;
	std::condition_variable m_changed;
	bool m_isHeld = false;
	bool m_isLetGo = false;
};

} // namespace zem_test

#pragma once

#include "Audio/VST/VSTInterfaces.h"

#include <atomic>

namespace zem {

class CObject;

// The module's plug-in factory: one per process, offering one class. Its records are filled
// once from the shared "project" object; the object itself is never deleted (a host releasing
// its last reference only drops the host context it gave).
class CVSTPluginFactory final : public vst::IPluginFactory3
{
public:
	using tresult = vst::tresult;

	// Main thread. A new instance with one reference, or null when it cannot be made.
	using CCreateFunction = vst::FUnknown* (*)();

	static constexpr const char* kSdkVersion = "VST 3.6.5";

	// Fills the records from "project" on the first call; false when its "plugin-uuid" is not a
	// valid class id (then nothing is filled).
	bool setUp(const CObject& project, CCreateFunction create);
	bool isSetUp() const { return m_setUp; }

	// The process-wide factory.
	static CVSTPluginFactory& instance();

	tresult queryInterface(const char* iidBytes, void** obj) override;
	vst::uint32 addRef() override { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }
	vst::uint32 release() override;
	tresult getFactoryInfo(vst::PFactoryInfo* info) override;
	vst::int32 countClasses() override { return 1; }
	tresult getClassInfo(vst::int32 index, vst::PClassInfo* info) override;
	tresult createInstance(vst::FIDString cid, vst::FIDString iidBytes, void** obj) override;
	tresult getClassInfo2(vst::int32 index, vst::PClassInfo2* info) override;
	tresult getClassInfoUnicode(vst::int32 index, vst::PClassInfoW* info) override;
	tresult setHostContext(vst::FUnknown* context) override;

	vst::uint32 referenceCount() const { return m_references.load(std::memory_order_relaxed); }
	const vst::CUid& classId() const { return m_classId; }

private:
	void dropHostContext();

	bool m_setUp = false;
	vst::PFactoryInfo m_factoryInfo{};
	vst::PClassInfo2 m_classInfo{};
	vst::CUid m_classId{};
	CCreateFunction m_create = nullptr;
	std::atomic<vst::uint32> m_references{0};
	vst::FUnknown* m_hostContext = nullptr;
};

} // namespace zem

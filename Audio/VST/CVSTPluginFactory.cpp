/*
 * Describes one plug-in class to the host and creates its instances. setUp fills the records once
 * from the project's attributes; the class calls then copy them out in the layout asked for and
 * accept index 0 only. createInstance compares the class id, runs the stored create function and
 * asks the new object for the wanted interface. The reference count starts at 0 and governs only
 * how long the host context is held, not the factory's own life.
 */
#include "Audio/VST/CVSTPluginFactory.h"

#include "Audio/VST/VSTStrings.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"

namespace zem {

using namespace vst;

CVSTPluginFactory& CVSTPluginFactory::instance()
{
	static CVSTPluginFactory factory;
	return factory;
}

bool CVSTPluginFactory::setUp(const CObject& project, CCreateFunction create)
{
	// Later calls keep the first records and the first create function, whatever they pass.
	if (m_setUp)
		return true;
	// Parsed into a local buffer, so a bad id leaves every record as it was and a later call can
	// try again.
	std::uint8_t uuid[16];
	if (!CSystem::parseUUID(project.getAttrString("plugin-uuid"), uuid))
		return false;
	std::memcpy(m_classId.bytes, uuid, 16);

	copyText8(m_factoryInfo.vendor, sizeof(m_factoryInfo.vendor), project.getAttrString("app-vendor"));
	copyText8(m_factoryInfo.url, sizeof(m_factoryInfo.url), project.getAttrString("app-vendor-url"));
	copyText8(m_factoryInfo.email, sizeof(m_factoryInfo.email), project.getAttrString("app-vendor-email"));
	m_factoryInfo.flags = kUnicode;

	std::memcpy(m_classInfo.cid, uuid, 16);
	m_classInfo.cardinality = kManyInstances;
	copyText8(m_classInfo.category, sizeof(m_classInfo.category), kAudioModuleClass);
	copyText8(m_classInfo.name, sizeof(m_classInfo.name), project.getAttrString("app-name"));
	m_classInfo.classFlags = 0;
	copyText8(m_classInfo.subCategories, sizeof(m_classInfo.subCategories), project.getAttrString("plugin-category-vst3"));
	// Left empty: hosts show the factory's vendor.
	m_classInfo.vendor[0] = 0;
	copyText8(m_classInfo.version, sizeof(m_classInfo.version), project.getAttrString("app-version"));
	copyText8(m_classInfo.sdkVersion, sizeof(m_classInfo.sdkVersion), kSdkVersion);

	m_create = create;
	m_setUp = true;
	return true;
}

tresult CVSTPluginFactory::queryInterface(const char* iidBytes, void** obj)
{
	if (obj == nullptr)
		return kInvalidArgument;
	if (FUnknown::iid.matches(iidBytes) || IPluginFactory::iid.matches(iidBytes) ||
		IPluginFactory2::iid.matches(iidBytes) || IPluginFactory3::iid.matches(iidBytes))
	{
		// The host receives a counted pointer, which it has to give back through release.
		addRef();
		*obj = static_cast<IPluginFactory3*>(this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

vst::uint32 CVSTPluginFactory::release()
{
	vst::uint32 count = m_references.load(std::memory_order_relaxed);
	// A release without a reference (a host bug) must not wrap the count around.
	while (count > 0 && !m_references.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
	{
	}
	// count holds the value before the decrement: 1 means the last reference just went, 0 that
	// there was none to drop. Both let go of the host context.
	if (count <= 1)
		dropHostContext();
	return count > 0 ? count - 1 : 0;
}

void CVSTPluginFactory::dropHostContext()
{
	if (m_hostContext != nullptr)
	{
		m_hostContext->release();
		m_hostContext = nullptr;
	}
}

tresult CVSTPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
	if (info == nullptr)
		return kInvalidArgument;
	*info = m_factoryInfo;
	return kResultOk;
}

tresult CVSTPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
	if (info == nullptr)
		return kInvalidArgument;
	if (index != 0)
		return kInvalidArgument;
	// Copied field by field because this record is the short one: flags, subcategories, vendor and
	// versions have no place in it.
	std::memcpy(info->cid, m_classInfo.cid, 16);
	info->cardinality = m_classInfo.cardinality;
	std::memcpy(info->category, m_classInfo.category, sizeof(info->category));
	std::memcpy(info->name, m_classInfo.name, sizeof(info->name));
	return kResultOk;
}

tresult CVSTPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
	if (info == nullptr)
		return kInvalidArgument;
	if (index != 0)
		return kInvalidArgument;
	*info = m_classInfo;
	return kResultOk;
}

tresult CVSTPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
	if (info == nullptr)
		return kInvalidArgument;
	if (index != 0)
		return kInvalidArgument;
	*info = PClassInfoW{};
	std::memcpy(info->cid, m_classInfo.cid, 16);
	info->cardinality = m_classInfo.cardinality;
	std::memcpy(info->category, m_classInfo.category, sizeof(info->category));
	// The capacities passed here count 16-bit units, not bytes.
	copyText16(info->name, 64, m_classInfo.name);
	info->classFlags = m_classInfo.classFlags;
	std::memcpy(info->subCategories, m_classInfo.subCategories, sizeof(info->subCategories));
	copyText16(info->vendor, 64, m_classInfo.vendor);
	copyText16(info->version, 64, m_classInfo.version);
	copyText16(info->sdkVersion, 64, m_classInfo.sdkVersion);
	return kResultOk;
}

tresult CVSTPluginFactory::createInstance(FIDString cid, FIDString iidBytes, void** obj)
{
	if (obj == nullptr)
		return kInvalidArgument;
	*obj = nullptr;
	// Before a successful setUp no class id is accepted, not even one equal to the zeroed
	// m_classId.
	if (!m_setUp || !m_classId.matches(cid) || m_create == nullptr)
		return kNoInterface;
	FUnknown* instance = m_create();
	if (instance == nullptr)
		return kOutOfMemory;
	// If the object lacks the interface, the release below gives up the creation reference and the
	// host gets the error code.
	const tresult result = instance->queryInterface(iidBytes, obj);
	// The creation reference goes; the host keeps the one its interface took.
	instance->release();
	return result;
}

tresult CVSTPluginFactory::setHostContext(FUnknown* context)
{
	// The new context is referenced before the old one is dropped. If the host passes the same
	// object again, the other order could release its last reference and leave a dead pointer to
	// store.
	if (context != nullptr)
		context->addRef();
	dropHostContext();
	m_hostContext = context;
	return kResultOk;
}

} // namespace zem

/*
 * Loads a VST3 module the way a Linux host does, checks how its factory and objects keep the
 * interface contract, and supplies the buffers for a process call. A successful load has to come
 * before checkFactory, classId and createComponent, which use m_factory without testing it; unload
 * takes everything down again. Breaches are reported through violation(), and many checks carry on
 * afterwards, so one run can gather several. Output structures and several out pointers are filled
 * with junk beforehand, so that what the plug-in failed to write shows up.
 */
#include "CStrictHost.h"

#include "Audio/VST/VSTInterfaces.h"

#include <cstring>
#include <dlfcn.h>

namespace zem::vst3host {

using namespace ::zem::vst;

namespace {

struct CKnownInterface
{
	const char* name;
	// Held as an address rather than a copy, so the table does not depend on the order in which
	// static ids are initialised.
	const CUid* iid;
};

const CKnownInterface kKnownInterfaces[] = {{"FUnknown", &FUnknown::iid}, {"IPluginBase", &IPluginBase::iid},
	{"IComponent", &IComponent::iid}, {"IAudioProcessor", &IAudioProcessor::iid},
	{"IEditController", &IEditController::iid}, {"IEditController2", &IEditController2::iid},
	{"IConnectionPoint", &IConnectionPoint::iid}, {"IUnitInfo", &IUnitInfo::iid},
	{"IInfoListener", &IInfoListener::iid}, {"IMidiMapping", &IMidiMapping::iid}, {"IPlugView", &IPlugView::iid},
	{"IPluginFactory", &IPluginFactory::iid}, {"IBStream", &IBStream::iid}};

} // namespace

CStrictHost::~CStrictHost()
{
	if (isLoaded())
		unload();
}

// Trailing slashes go first, or the stem would come out empty: "plugins/Foo.vst3/" gives
// "plugins/Foo.vst3/Contents/x86_64-linux/Foo.so". A name without the extension is used whole as
// the stem.
std::string CStrictHost::libraryPath(const std::string& bundlePath)
{
	std::string bundle = bundlePath;
	while (!bundle.empty() && bundle.back() == '/')
		bundle.pop_back();
	const std::size_t slash = bundle.find_last_of('/');
	std::string stem = bundle.substr(slash == std::string::npos ? 0 : slash + 1);
	if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".vst3") == 0)
		stem.resize(stem.size() - 5);
	return bundle + "/Contents/x86_64-linux/" + stem + ".so";
}

bool CStrictHost::load(const std::string& bundlePath)
{
	return loadLibrary(libraryPath(bundlePath));
}

bool CStrictHost::loadLibrary(const std::string& path)
{
	m_libraryPath = path;
	m_loadFailure = CLoadFailure::kNone;
	// RTLD_NOW makes an unresolved symbol fail here instead of at its first call; RTLD_LOCAL keeps
	// the module's symbols from resolving those of libraries loaded later.
	m_library = dlopen(m_libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (m_library == nullptr)
	{
		m_loadFailure = CLoadFailure::kNotLoadable;
		violation(std::string("dlopen failed: ") + dlerror());
		return false;
	}
	auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(m_library, "ModuleEntry"));
	m_moduleExit = reinterpret_cast<bool (*)()>(dlsym(m_library, "ModuleExit"));
	auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(m_library, "GetPluginFactory"));
	if (entry == nullptr || m_moduleExit == nullptr || getFactory == nullptr)
	{
		m_loadFailure = CLoadFailure::kNoEntryPoints;
		violation("an entry point is not exported");
		// ModuleEntry has not run yet, so the library is closed without calling ModuleExit.
		dlclose(m_library);
		m_library = nullptr;
		return false;
	}
	if (!entry(m_library))
		violation("ModuleEntry answered false");
	m_factory = getFactory();
	if (m_factory == nullptr)
	{
		// Unlike the failures above, this one leaves the library open and m_moduleExit set,
		// because ModuleEntry has already run and unload() can still pair it with ModuleExit.
		m_loadFailure = CLoadFailure::kNoFactory;
		violation("GetPluginFactory returned null");
		return false;
	}
	return true;
}

// The order matters: the factory's release and ModuleExit are code inside the library, so both
// must run before dlclose. A failed step does not stop the later ones; it only turns the answer to
// false. Objects made by the factory must be released before this call.
bool CStrictHost::unload()
{
	bool ok = true;
	if (m_factory != nullptr)
	{
		if (const uint32 left = m_factory->release(); left != 0)
		{
			violation("factory still holds " + std::to_string(left) + " references at unload");
			ok = false;
		}
		m_factory = nullptr;
	}
	if (m_moduleExit != nullptr && !m_moduleExit())
	{
		violation("ModuleExit answered false (objects outlive the module?)");
		ok = false;
	}
	m_moduleExit = nullptr;
	if (m_library != nullptr && dlclose(m_library) != 0)
	{
		violation(std::string("dlclose failed: ") + dlerror());
		ok = false;
	}
	m_library = nullptr;
	// RTLD_NOLOAD loads nothing and yields a handle only if the library is still in memory. That
	// handle counts as a new reference, so it is closed at once.
	if (void* still = dlopen(m_libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD))
	{
		dlclose(still);
		violation("the library stays loaded after dlclose");
		ok = false;
	}
	return ok;
}

void CStrictHost::checkResult(tresult result, const char* call)
{
	// Valid codes form one small range. A Windows-style code such as 0x80004002 is a large
	// negative number when signed and falls below it.
	if (result < kNoInterface || result > kOutOfMemory)
		violation(std::string(call) + " answered " + std::to_string(result) + ", not a Linux result code");
}

// The size counts 16-bit characters, not bytes, and the array must hold at least that many.
bool CStrictHost::isTerminated(const char16* text, int size)
{
	for (int i = 0; i < size; ++i)
		if (text[i] == 0)
			return true;
	return false;
}

bool CStrictHost::isTerminated(const char* text, int size)
{
	return std::memchr(text, 0, static_cast<std::size_t>(size)) != nullptr;
}

std::string CStrictHost::violationText() const
{
	std::string text;
	for (const std::string& line : m_violations)
		text += line + "\n";
	return text;
}

void CStrictHost::checkFactory()
{
	PFactoryInfo info;
	// With every byte non-zero, a string field that was left unwritten, or filled to its end
	// without a terminator, fails isTerminated. Zeroed memory would hide both.
	std::memset(&info, 0xFF, sizeof(info));
	checkResult(m_factory->getFactoryInfo(&info), "getFactoryInfo");
	if (!isTerminated(info.vendor, 64) || !isTerminated(info.url, 256) || !isTerminated(info.email, 128))
		violation("factory strings not terminated");
	if (m_factory->countClasses() < 1)
		violation("factory offers no class");
	PClassInfo classInfo;
	std::memset(&classInfo, 0xFF, sizeof(classInfo));
	if (m_factory->getClassInfo(0, &classInfo) != kResultOk)
		violation("getClassInfo(0) failed");
	if (!isTerminated(classInfo.category, 32) || !isTerminated(classInfo.name, 64))
		violation("class strings not terminated");
	// Valid indices end at the count minus one, so a factory with one class must refuse index 1.
	if (m_factory->getClassInfo(m_factory->countClasses(), &classInfo) == kResultOk)
		violation("getClassInfo beyond the count succeeded");

	void* object = nullptr;
	IPluginFactory3* factory3 = nullptr;
	if (m_factory->queryInterface(IPluginFactory3::iid.data(), &object) == kResultOk)
		factory3 = static_cast<IPluginFactory3*>(object);
	// Lacking the third factory interface is a breach only when the flags promise Unicode;
	// otherwise the remaining checks are skipped.
	if ((info.flags & kUnicode) != 0 && factory3 == nullptr)
		violation("factory flags Unicode but offers no IPluginFactory3");
	if (factory3 == nullptr)
		return;
	PClassInfo2 info2;
	std::memset(&info2, 0xFF, sizeof(info2));
	if (factory3->getClassInfo2(0, &info2) != kResultOk)
		violation("getClassInfo2(0) failed");
	if (!isTerminated(info2.subCategories, 128) || !isTerminated(info2.vendor, 64) ||
		!isTerminated(info2.version, 64) || !isTerminated(info2.sdkVersion, 64))
		violation("class strings (2) not terminated");
	PClassInfoW infoW;
	std::memset(&infoW, 0xFF, sizeof(infoW));
	if (factory3->getClassInfoUnicode(0, &infoW) != kResultOk)
		violation("getClassInfoUnicode(0) failed");
	if (!isTerminated(infoW.name, 64) || !isTerminated(infoW.vendor, 64) || !isTerminated(infoW.version, 64) ||
		!isTerminated(infoW.sdkVersion, 64) || !isTerminated(infoW.subCategories, 128))
		violation("class strings (Unicode) not terminated");
	if (std::memcmp(infoW.cid, classInfo.cid, 16) != 0 || std::memcmp(info2.cid, classInfo.cid, 16) != 0)
		violation("class ids differ between the factory interfaces");
	checkInterfaces(factory3);
	// Gives back the reference that queryInterface added; without this, unload() would count it as
	// left over.
	factory3->release();
}

CUid CStrictHost::classId()
{
	PClassInfo info{};
	CUid uid{};
	if (m_factory->getClassInfo(0, &info) == kResultOk)
		std::memcpy(uid.bytes, info.cid, 16);
	return uid;
}

// The caller owns the returned reference. Only class 0 of the factory is created.
IComponent* CStrictHost::createComponent()
{
	const CUid cid = classId();
	void* object = reinterpret_cast<void*>(1);
	const tresult result = m_factory->createInstance(cid.data(), IComponent::iid.data(), &object);
	checkResult(result, "createInstance");
	if (result != kResultOk || object == nullptr)
	{
		violation("createInstance(IComponent) failed with " + std::to_string(result));
		return nullptr;
	}
	// The pointer starts non-null, so the refusal passes only if the factory itself writes null.
	void* unknown = reinterpret_cast<void*>(1);
	const CUid wrong = makeUid(1, 2, 3, 4);
	if (m_factory->createInstance(wrong.data(), IComponent::iid.data(), &unknown) == kResultOk || unknown != nullptr)
		violation("createInstance of an unknown class id did not refuse with a null object");
	return static_cast<IComponent*>(object);
}

// An object may refuse any listed interface except FUnknown, but must do so with kNoInterface and
// a null pointer. Each one it grants must lead back to the same FUnknown pointer, which is how
// COM-style objects are told apart.
void CStrictHost::checkInterfaces(FUnknown* object)
{
	void* identity = nullptr;
	if (object->queryInterface(FUnknown::iid.data(), &identity) != kResultOk || identity == nullptr)
	{
		violation("no FUnknown");
		return;
	}
	for (const CKnownInterface& known : kKnownInterfaces)
	{
		void* found = reinterpret_cast<void*>(1);
		const tresult result = object->queryInterface(known.iid->data(), &found);
		checkResult(result, "queryInterface");
		if (result != kResultOk)
		{
			if (found != nullptr)
				violation(std::string("refusing ") + known.name + " left the out pointer set");
			if (result != kNoInterface)
				violation(std::string("refusing ") + known.name + " did not answer kNoInterface");
			continue;
		}
		auto* asked = static_cast<FUnknown*>(found);
		void* again = nullptr;
		if (asked->queryInterface(FUnknown::iid.data(), &again) != kResultOk || again != identity)
			violation(std::string(known.name) + " gives another FUnknown");
		if (again != nullptr)
			static_cast<FUnknown*>(again)->release();
		// Each successful query adds a reference, so asked, again and identity are all released
		// and the object's count ends where it began.
		asked->release();
	}
	void* refused = reinterpret_cast<void*>(1);
	const CUid wrong = makeUid(0xDEADBEEF, 1, 2, 3);
	if (object->queryInterface(wrong.data(), &refused) != kNoInterface || refused != nullptr)
		violation("an unknown interface id was not refused with kNoInterface and null");
	static_cast<FUnknown*>(identity)->release();
}

// Bus 0 is the main input, 1 the side-chain and 2 the output. Samples start at zero in both
// precisions, but the buses are given only the pointers of the chosen one. A side-chain of 0
// channels still counts as a bus.
CProcessBuffers::CProcessBuffers(int inputChannels, int sidechainChannels, int outputChannels, int frames, bool isDouble)
	: m_isDouble(isDouble)
{
	const int channels[3] = {inputChannels, sidechainChannels, outputChannels};
	for (int bus = 0; bus < 3; ++bus)
	{
		m_float[bus].assign(static_cast<std::size_t>(channels[bus]), std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
		m_double[bus].assign(static_cast<std::size_t>(channels[bus]), std::vector<double>(static_cast<std::size_t>(frames), 0.0));
		for (int c = 0; c < channels[bus]; ++c)
		{
			m_floatPointers[bus].push_back(m_float[bus][static_cast<std::size_t>(c)].data());
			m_doublePointers[bus].push_back(m_double[bus][static_cast<std::size_t>(c)].data());
		}
		m_buses[bus].numChannels = channels[bus];
		m_buses[bus].silenceFlags = 0;
		// Taken after the channel loop, since push_back may move the pointer array while it grows.
		if (isDouble)
			m_buses[bus].channelBuffers64 = m_doublePointers[bus].data();
		else
			m_buses[bus].channelBuffers32 = m_floatPointers[bus].data();
	}
	m_data.processMode = kRealtime;
	m_data.symbolicSampleSize = isDouble ? kSample64 : kSample32;
	m_data.numSamples = frames;
	m_data.numInputs = 2;
	m_data.numOutputs = 1;
	// The two inputs are read as an array from m_buses[0], so main and side-chain must stay
	// adjacent. These pointers lead into this object, which must therefore stay at its address
	// while m_data is in use.
	m_data.inputs = &m_buses[0];
	m_data.outputs = &m_buses[2];
}

double CProcessBuffers::sample(int bus, int channel, int frame) const
{
	return m_isDouble ? m_double[bus][static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)]
					  : m_float[bus][static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)];
}

// Indices are not checked. In 32-bit mode the value is rounded to float, so 0.1 reads back through
// sample() as about 0.1000000015.
void CProcessBuffers::setSample(int bus, int channel, int frame, double value)
{
	if (m_isDouble)
		m_double[bus][static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)] = value;
	else
		m_float[bus][static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)] = static_cast<float>(value);
}

} // namespace zem::vst3host

#include "Audio/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "KespCompressor/CCreatorTables.h"
#include "KespCompressor/CStaticInit.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace zem;

namespace {

class CBenchWrapper : public CAudioWrapper
{
public:
	void performHostEdit(std::int32_t, double) override {}
	void updateHostProgram(const CUpdateInfo*) override {}
	void beginHostEdit(std::int32_t) override {}
	void endHostEdit(std::int32_t) override {}
};

// The plug-in's shared tree with a stand-in graph (a node and the output sink) in place of the
// compressor's, and an application object.
class CSharedSetup
{
public:
	CSharedSetup()
	{
		if (CClassRegistry::findCreator(CString("audio:interface-base")) == nullptr)
			CCreatorTables::registerAll();
		CResourceReader::registerResources(CStaticInit::applicationSetup().resources);
		m_previous = CObject::sharedObject();
		m_shared = zemNew<CObject>();
		m_shared->initRoot();
		CObject::setSharedObject(m_shared);
		CErrorChain::logAndRelease(m_shared->loadXMLData(CString("SharedData.xml"), true));
		CObject* audio = m_shared->findObject(CString("audio"));
		CObject* made = nullptr;
		if (audio != nullptr && audio->findObject(CString(".modMain")) == nullptr)
		{
			CErrorChain::logAndRelease(audio->createChild(made, CString("audio:modNode"), CString("modMain"), false));
			CErrorChain::logAndRelease(audio->createChild(made, CString("audio:modOutput"), CString("modOutput"), false));
		}
		if (theApplication == nullptr)
		{
			theApplication = zemNew<CApplication>();
			m_ownsApplication = true;
		}
	}
	~CSharedSetup()
	{
		if (m_ownsApplication)
		{
			zemDelete(theApplication);
			theApplication = nullptr;
		}
		CObject::setSharedObject(m_previous);
		m_shared->release();
	}

private:
	CObject* m_previous = nullptr;
	CObject* m_shared = nullptr;
	bool m_ownsApplication = false;
};

std::size_t heapInUse()
{
	const struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
}

// One instance of the plug-in's own template (registries, 38 host parameters, interface base)
// built and initialised; its memory is the heap grown by one more instance kept alive.
void BM_InstanceCreateAndInit(benchmark::State& state)
{
	CSharedSetup setup;
	std::size_t grown = 0;
	for (auto _ : state)
	{
		auto* wrapper = zemNew<CBenchWrapper>();
		CErrorChain* error = wrapper->init();
		if (error != nullptr)
		{
			CErrorChain::logAndRelease(error);
			state.SkipWithError("init failed");
			zemDelete(wrapper);
			break;
		}
		state.PauseTiming();
		zemDelete(wrapper);
		state.ResumeTiming();
	}
	{
		const std::size_t before = heapInUse();
		auto* kept = zemNew<CBenchWrapper>();
		CErrorChain::logAndRelease(kept->init());
		grown = heapInUse() - before;
		zemDelete(kept);
	}
	state.counters["bytes_per_instance"] = static_cast<double>(grown);
}
BENCHMARK(BM_InstanceCreateAndInit)->Unit(benchmark::kMicrosecond);

} // namespace

#pragma once

#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "support/GraphTestProcesses.h"
#include "support/ParamCollectorFixture.h"
#include "support/ProcessGraphSupport.h"
#include "support/XmlTreeLoading.h"

#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// One process "plugin.<name>" instantiated from a definition tree, fed by sources and read by a
// recording sink, with the instance's collector.
class CGraphTestFixture : public CParamCollectorFixture
{
protected:
	void SetUp() override
	{
		CParamCollectorFixture::SetUp();
		g_graphLog = {};
		registerPluginTags();
		registerGraphTestTags();
		context = zem::CAudioProcessContext{env, nullptr, collector};
	}
	void TearDown() override
	{
		dropGraph();
		CParamCollectorFixture::TearDown();
	}
	void dropGraph()
	{
		sink.reset();
		zem::zemDelete(process);
		process = nullptr;
		sources.clear();
		if (root != nullptr)
			root->release();
		root = nullptr;
	}

	// Loads `<core:object>body</core:object>`, instantiates the definition `shortName` as
	// plugin.<shortName> and connects a sink to it.
	zem::CAudioProcessBase* instantiate(const std::string& body, const char* shortName)
	{
		dropGraph();
		std::string error;
		root = loadTree("test/graph/def" + std::to_string(++made) + ".xml", "<core:object>" + body + "</core:object>", error);
		EXPECT_EQ(error, "");
		const auto* def = dynamic_cast<const zem::CAudioProcessDefBase*>(root->findObject(zem::CString(shortName)));
		EXPECT_NE(def, nullptr);
		name = zem::CString("plugin.") + shortName;
		EXPECT_EQ(takeFirstLine(zem::CAudioProcessDefBase::instantiate(def, process, &name, &context, 0, 0, &cache, false, false)),
			"");
		sink = std::make_unique<CRecordingSink>(&cache);
		if (process != nullptr)
			process->connectOutput(sink.get(), 0, 0);
		return process;
	}
	// A source of channels {key, group} into the process's port.
	CSignalSource& addSource(int port, const std::vector<std::pair<int, int>>& channels)
	{
		std::vector<zem::CAudioChannelFormat> format;
		for (const auto& [key, group] : channels)
			format.push_back(zem::CAudioChannelFormat{key, group, 0});
		sources.push_back(std::make_unique<CSignalSource>(&cache, format, 44100.0, signal));
		sources.back()->connectOutput(process, port, 0);
		return *sources.back();
	}
	void runBlock(std::int32_t frames = 64)
	{
		for (auto& source : sources)
			source->run(frames);
		process->process();
		sink->process();
	}
	// Values of a real parameter's processing copy for one group, seen by the next block.
	void setParam(const char* paramName, std::vector<double> values, std::int32_t group = 0)
	{
		zem::CAudioParam* param = collector->getParam(zem::CString(paramName));
		if (param->getInfo() == nullptr)
			realParam(paramName, "0", "-100", "100000");
		param->applyToProcessing(realBlock(group, 0, values, true));
	}
	// The sink received channel c of the input unchanged.
	void expectPassedThrough(int c, int sourceChannel)
	{
		ASSERT_GT(sink->channels.size(), std::size_t(c));
		const std::vector<double>& got = sink->channels[static_cast<std::size_t>(c)];
		ASSERT_FALSE(got.empty());
		for (std::size_t i = 0; i < got.size(); ++i)
			ASSERT_EQ(got[i], signal(sourceChannel, std::int64_t(i))) << i;
	}

	// Channel c carries a distinct value per frame.
	static double signal(int c, std::int64_t frame) { return 0.5 + c + 0.001 * double(frame % 4001); }

	int made = 0;
	zem::CObject* root = nullptr;
	zem::CAudioBufferCache cache;
	zem::CAudioProcessContext context;
	zem::CString name;
	zem::CAudioProcessBase* process = nullptr;
	std::vector<std::unique_ptr<CSignalSource>> sources;
	std::unique_ptr<CRecordingSink> sink;
};

} // namespace zem_test

#pragma once

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Core/CZemMemAllocator.h"
#include "support/ProcessGraphSupport.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// One process built from its definition's tag (the element named 'p') between signal sources,
// one per input port, and a recording sink. Parameters read storages the test owns; no
// collector is involved. Terminal keys are bound with bindKey, plain processes' slots are
// pointed at storages by the test.
class CProcessRig
{
public:
	CProcessRig(const std::string& resourceName, const std::string& definition)
	{
		std::string error;
		m_root = loadTree(resourceName, "<core:object>" + definition + "</core:object>", error);
		EXPECT_EQ(error, "");
		auto* def = m_root != nullptr ? dynamic_cast<zem::CAudioProcessDefBase*>(m_root->findObject(zem::CString("p"))) : nullptr;
		EXPECT_NE(def, nullptr);
		if (def == nullptr)
			return;
		process = def->createProcess();
		EXPECT_NE(process, nullptr);
		if (process == nullptr)
			return;
		process->bufferCache = &cache;
		process->context = &context;
		process->fullName = &m_name;
		process->definition = def;
		process->bindParams();
		EXPECT_EQ(process->init(), nullptr);
	}
	~CProcessRig()
	{
		sink.reset();
		sources.clear();
		zem::zemDelete(process);
		if (m_root != nullptr)
			m_root->release();
	}
	CProcessRig(const CProcessRig&) = delete;
	CProcessRig& operator=(const CProcessRig&) = delete;

	template <typename T>
	T* as() const
	{
		return dynamic_cast<T*>(process);
	}

	// Per-channel values: element i of every group reads values[i].
	zem::CAudioParamStorage* values(const std::vector<double>& list)
	{
		zem::CAudioParamStorage& storage = m_storages.emplace_back();
		storage.reset(1, zem::kParamDataReal, true, false);
		storage.setDefaultElements(list.data(), static_cast<std::int32_t>(list.size()), nullptr);
		return &storage;
	}
	// Per-group values: group g holds list[g] as its only element.
	zem::CAudioParamStorage* groupValues(const std::vector<double>& list)
	{
		zem::CAudioParamStorage& storage = m_storages.emplace_back();
		storage.reset(1, zem::kParamDataReal, false, true);
		for (std::size_t g = 0; g < list.size(); ++g)
		{
			zem::CAudioParamValueBlock block;
			storage.setBlockFormat(block);
			block.group = static_cast<std::int32_t>(g);
			block.elementCount = 1;
			block.values = &list[g];
			storage.setValues(block);
		}
		return &storage;
	}
	// Terminal processes: the key reads the storage (before the first block).
	void bindKey(std::int32_t key, const zem::CAudioParamStorage* storage, bool allGroups = false)
	{
		auto* terminal = as<zem::CAudioProcessTerminalBase>();
		ASSERT_NE(terminal, nullptr);
		*terminal->paramTable.add() = zem::CAudioProcessTerminalBase::CTerminalParam{key, 0, false, allGroups, storage};
		terminal->maxParamIndex = std::max(terminal->maxParamIndex, key);
	}
	// The next block's update sees the key changed (terminals) or the mask set (plain processes).
	void changeKey(std::int32_t key)
	{
		for (auto& param : as<zem::CAudioProcessTerminalBase>()->paramTable)
			if (param.index == key)
				param.mask = ~0u;
		process->updatePending = 1;
	}
	void changeMask(std::uint32_t& mask)
	{
		mask = ~0u;
		m_masks.push_back(&mask);
		process->updatePending = 1;
	}

	// A source of these channels feeding input port `port`.
	CSignalSource& addSource(std::int32_t port, std::vector<zem::CAudioChannelFormat> format, CSignalSource::Signal signal)
	{
		sources.push_back(std::make_unique<CSignalSource>(&cache, std::move(format), rate, std::move(signal)));
		m_ports.push_back(port);
		return *sources.back();
	}
	void connect()
	{
		for (std::size_t i = 0; i < sources.size(); ++i)
			sources[i]->connectOutput(process, m_ports[i], 0);
		sink = std::make_unique<CRecordingSink>(&cache);
		process->connectOutput(sink.get(), 0, 0);
	}
	void runBlock(std::int32_t frames)
	{
		for (auto& source : sources)
			source->run(frames);
		process->process();
		sink->process();
		if (auto* terminal = as<zem::CAudioProcessTerminalBase>())
			for (auto& param : terminal->paramTable)
				param.mask = 0;
		for (std::uint32_t* mask : m_masks)
			*mask = 0;
		m_masks.clear();
	}
	// The sink's channel with this key, or null.
	const std::vector<double>* channel(int key) const
	{
		for (std::size_t c = 0; c < sink->ids.size(); ++c)
			if (sink->ids[c].first == key)
				return &sink->channels[c];
		return nullptr;
	}

	double rate = 48000.0;
	zem::CAudioBufferCache cache;
	zem::CAudioEnv env;
	zem::CAudioProcessContext context{&env, nullptr, nullptr};
	zem::CAudioProcessBase* process = nullptr;
	std::vector<std::unique_ptr<CSignalSource>> sources;
	std::unique_ptr<CRecordingSink> sink;

private:
	zem::CObject* m_root = nullptr;
	zem::CString m_name{"plugin.p"};
	std::vector<std::int32_t> m_ports;
	std::deque<zem::CAudioParamStorage> m_storages;
	std::vector<std::uint32_t*> m_masks;
};

} // namespace zem_test

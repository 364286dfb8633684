#pragma once

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/CBucketTable.h"
#include "Core/CZemMemAllocator.h"
#include "support/ProcessGraphSupport.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// Terminal processes built from their definitions' tags and run in series between a signal
// source and a recording sink. Each terminal's parameter keys read values the test sets and
// changes; no collector is involved.
class CModuleChain
{
public:
	// The definitions are the XML elements of `definitions` (each with a name), in chain order.
	CModuleChain(const std::string& resourceName, const std::string& definitions, const std::vector<std::string>& names)
	{
		m_changed.reserve(16);
		std::string error;
		m_root = loadTree(resourceName, "<core:object>" + definitions + "</core:object>", error);
		EXPECT_EQ(error, "");
		for (const std::string& name : names)
		{
			auto* def = dynamic_cast<zem::CAudioProcessDefBase*>(m_root->findObject(zem::CString(name.c_str())));
			EXPECT_NE(def, nullptr) << name;
			if (def == nullptr)
				continue;
			m_names.push_back(std::make_unique<zem::CString>(("plugin." + name).c_str()));
			auto* terminal = dynamic_cast<zem::CAudioProcessTerminalBase*>(def->createProcess());
			EXPECT_NE(terminal, nullptr) << name;
			if (terminal == nullptr)
				continue;
			terminal->bufferCache = &cache;
			terminal->context = &context;
			terminal->contextData = &kernelContext;
			terminal->fullName = m_names.back().get();
			terminal->definition = def;
			EXPECT_EQ(terminal->init(), nullptr);
			terminals.push_back(terminal);
		}
	}
	~CModuleChain()
	{
		sink.reset();
		source.reset();
		for (auto it = terminals.rbegin(); it != terminals.rend(); ++it)
			zem::zemDelete(*it);
		if (m_root != nullptr)
			m_root->release();
	}
	CModuleChain(const CModuleChain&) = delete;
	CModuleChain& operator=(const CModuleChain&) = delete;

	// Terminal t's key reads `value` (before the first block) as a non-smooth or smooth parameter.
	// Storages are set up here only; the values change through change().
	void bind(std::size_t t, std::int32_t key, double value, bool isSmooth = false)
	{
		zem::CAudioParamStorage& storage = m_storages.emplace_back();
		storage.reset(1, zem::kParamDataReal, true, true);
		storage.setDefaultElements(&value, 1, nullptr);
		zem::CAudioProcessTerminalBase& terminal = *terminals[t];
		// A key the definition allocates keeps its row (and smoothness) with the test's values.
		for (auto& param : terminal.paramTable)
			if (param.index == key)
			{
				param.storage = &storage;
				return;
			}
		*terminal.paramTable.add() = zem::CAudioProcessTerminalBase::CTerminalParam{key, 0, isSmooth, false, &storage};
		terminal.maxParamIndex = std::max(terminal.maxParamIndex, key);
	}
	// Source with one channel per format entry, then the terminals in series into the sink.
	void connect(double rate, std::vector<zem::CAudioChannelFormat> format, CSignalSource::Signal signal)
	{
		source = std::make_unique<CSignalSource>(&cache, std::move(format), rate, std::move(signal));
		sink = std::make_unique<CRecordingSink>(&cache);
		zem::CAudioProcessBase* previous = source.get();
		for (zem::CAudioProcessTerminalBase* terminal : terminals)
		{
			previous->connectOutput(terminal, 0, 0);
			previous = terminal;
		}
		previous->connectOutput(sink.get(), 0, 0);
	}
	// A new value of terminal t's key (bound by bind()), seen by the next block (no heap call).
	void change(std::size_t t, std::int32_t key, double value)
	{
		zem::CAudioProcessTerminalBase& terminal = *terminals[t];
		for (auto& param : terminal.paramTable)
			if (param.index == key)
			{
				const_cast<zem::CAudioParamStorage*>(param.storage)->defaultElements[0] = value;
				param.mask = 1;
			}
		terminal.updatePending = 1;
		m_changed.push_back(&terminal);
	}
	void runBlock(std::int32_t frames)
	{
		source->run(frames);
		for (zem::CAudioProcessTerminalBase* terminal : terminals)
			terminal->process();
		sink->process();
		for (zem::CAudioProcessTerminalBase* terminal : m_changed)
			for (auto& param : terminal->paramTable)
				param.mask = 0;
		m_changed.clear();
	}

	zem::CAudioBufferCache cache;
	zem::CBucketTable kernelContext;
	zem::CAudioProcessContext context{nullptr, &kernelContext, nullptr};
	std::vector<zem::CAudioProcessTerminalBase*> terminals;
	std::unique_ptr<CSignalSource> source;
	std::unique_ptr<CRecordingSink> sink;

private:
	zem::CObject* m_root = nullptr;
	std::vector<std::unique_ptr<zem::CString>> m_names;
	// Stable addresses: terminals keep pointers to the storages.
	std::deque<zem::CAudioParamStorage> m_storages;
	std::vector<zem::CAudioProcessTerminalBase*> m_changed;
};

} // namespace zem_test

/*
 * Lets tests drive a parameter collector directly, with real definitions and an environment built
 * in a converter tree. A test obtains a parameter through the fixture, sends it blocks, and then
 * checks the extents a listener recorded, the stored group values or the number of queued changes.
 * The collector is created anew for each test and deleted in TearDown, while the tree is a fixture
 * member and so outlives it.
 */
#pragma once

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Core/CUpdateListener.h"
#include "support/ConverterTree.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace zem_test {

// Counts the change notifications of one parameter and keeps their blocks' extents.
class CParamListener : public zem::CUpdateListener
{
public:
	// Registers for this one parameter on construction and detaches on destruction. A listener
	// local to the test body is therefore gone before TearDown deletes the collector.
	CParamListener(zem::CAudioParamCollector* collector, zem::CAudioParam* param) { setNotifier(collector, param); }
	~CParamListener() override { setNotifier(nullptr); }
	void onUpdate(const zem::CUpdateInfo* info) override
	{
		// The cast is unchecked: it relies on this notifier sending parameter updates, with a
		// block set.
		const auto* update = static_cast<const zem::CAudioParamUpdateInfo*>(info);
		blocks.push_back({update->block->group, update->block->elementOffset, update->block->elementCount});
	}

	struct CExtent
	{
		int group;
		int offset;
		int count;
	};
	std::vector<CExtent> blocks;
};

// A block of real values of element size 1.
inline zem::CAudioParamValueBlock realBlock(
	std::int32_t group, std::int32_t offset, const std::vector<double>& values, bool isReplacing = false)
{
	// The block points into the caller's vector, which must outlive it. Three values at offset 2
	// cover elements 2 to 4.
	zem::CAudioParamValueBlock block;
	block.group = group;
	block.elementOffset = offset;
	block.elementCount = static_cast<std::int32_t>(values.size());
	block.isReplacing = isReplacing;
	block.values = values.data();
	return block;
}

// An instance's environment and collector in the plug-in's shared tree, with definitions made
// on request.
class CParamCollectorFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		env = tree.create<zem::CAudioEnv>("audio:audio-env", {});
		collector = zem::zemNew<zem::CAudioParamCollector>();
		collector->setEnv(env);
	}
	void TearDown() override
	{
		// Changes still queued are taken out and freed here, before the collector goes.
		zem::CAudioParamChangeList* pending = collector->takePendingChanges();
		zem::freeParamChangeList(pending);
		zem::zemDelete(collector);
	}

	const zem::CAudioParamInfo* define(std::initializer_list<std::pair<const char*, const char*>> attrs)
	{
		auto* def = tree.create<zem::CAudioParamDef>("audio:param", attrs);
		// The result points into the definition object; null means the definition could not be
		// created.
		return def != nullptr ? &def->getInfo() : nullptr;
	}

	// A real parameter of element size 1 with the given default values, claimed and applied.
	zem::CAudioParam* realParam(const char* name, const char* defaults, const char* min = "0", const char* max = "100")
	{
		zem::CAudioParam* param = collector->getParam(zem::CString(name));
		param->setInfo(define({{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", min},
						   {"max-values", max}, {"def-values", defaults}}),
			nullptr, zem::CAudioParamApplyContext{nullptr, nullptr, true});
		return param;
	}

	std::vector<double> groupOf(const zem::CAudioParamStorage& storage, int group)
	{
		const double* values = storage.getGroupValues(group);
		// Length counts elements, so 3 elements of size 2 give 6 doubles.
		const int n = storage.getGroupLength(group) * storage.elementSize;
		return values == nullptr ? std::vector<double>() : std::vector<double>(values, values + n);
	}

	int pendingCount()
	{
		// Counting means taking the list, so it is queued again afterwards; the taken list is
		// still freed here.
		zem::CAudioParamChangeList* pending = collector->takePendingChanges();
		const int count = pending != nullptr ? pending->count() : 0;
		collector->queueChanges(pending);
		zem::freeParamChangeList(pending);
		return count;
	}

	CConverterTree tree;
	zem::CAudioEnv* env = nullptr;
	zem::CAudioParamCollector* collector = nullptr;
};

} // namespace zem_test

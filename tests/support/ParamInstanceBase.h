#pragma once

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CStringList.h"
#include "support/ErrorText.h"
#include "support/XmlTreeLoading.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zem_test {

// One "audio:param-registry" element of an instance's "plugin" object; common holds the
// attributes every registry of the instance shares.
inline std::string registryXml(const char* name, const char* hierarchy, const char* id, const char* nameParam,
	const char* naming, const std::string& extra, const std::string& common)
{
	return std::string("<audio:param-registry name=\"") + name + "\" hierarchy=\"" + hierarchy + "\" id=\"" + id
		+ "\" preset-name-param=\"" + nameParam + "\" preset-naming=\"" + naming + "\" " + extra + common + "/>";
}

// What every test instance of parameters and registries has: the "plugin" object with its
// environment, collector, undo object and registries, and the means to read and edit values.
class CParamInstanceBase
{
public:
	CParamInstanceBase() = default;
	~CParamInstanceBase()
	{
		if (collector != nullptr)
		{
			zem::CAudioParamChangeList* pending = collector->takePendingChanges();
			zem::freeParamChangeList(pending);
		}
		if (root != nullptr)
			root->release();
	}
	CParamInstanceBase(const CParamInstanceBase&) = delete;
	CParamInstanceBase& operator=(const CParamInstanceBase&) = delete;

	zem::CAudioParamRegistry* registryNamed(const char* name) const
	{
		return dynamic_cast<zem::CAudioParamRegistry*>(root->findObject(zem::CString("plugin.") + name));
	}
	// The audio thread's step at each block: the pending changes reach the processing copies.
	void handOver() const
	{
		zem::CAudioParamChangeList* list = collector->takePendingChanges();
		collector->applyPendingChanges(list);
		zem::freeParamChangeList(list);
	}
	// A parameter by its name below "plugin.modMain.".
	zem::CAudioParam* param(const std::string& shortName) const
	{
		return collector->getParam(zem::CString(("plugin.modMain." + shortName).c_str()));
	}
	std::string textOf(const std::string& shortName) const { return text(param(shortName)->getString(0, 0)); }
	// Element `element` of the group becomes the group's last element.
	void setValue(const std::string& shortName, double v, zem::CAudioParamUndoData* step = nullptr, int group = 0,
		int element = 0) const
	{
		zem::CAudioParam* target = param(shortName);
		zem::CAudioParamLock lock(target, nullptr);
		zem::CAudioParamValueBlock block;
		target->currentValues.setBlockFormat(block);
		block.group = group;
		block.elementOffset = element;
		block.elementCount = 1;
		block.isReplacing = true;
		block.values = &v;
		block.dataSet = &target->currentValues.dataSet;
		target->setValues(block, &lock, zem::CAudioParamApplyContext{step, nullptr, false});
	}
	// A user edit recorded as one undo step.
	void editValue(const std::string& shortName, double v, const char* label = "Edit") const
	{
		auto* step = zem::zemNew<zem::CAudioParamUndoData>();
		step->label = label;
		setValue(shortName, v, step);
		undo->addEntry(step);
	}
	std::vector<std::string> history() const
	{
		zem::CStringList labels;
		std::int32_t position = 0;
		undo->getHistory(labels, position);
		std::vector<std::string> result;
		for (int i = 1; i <= position; ++i)
			result.push_back(text(*labels[i]));
		return result;
	}

	std::string error;
	zem::CObject* root = nullptr;
	zem::CAudioParamCollector* collector = nullptr;
	zem::CAudioParamUndo* undo = nullptr;
	zem::CAudioParamRegistry* master = nullptr;

protected:
	// Loads the "plugin" object holding the registries given; false with error set.
	bool load(const std::string& name, const std::string& registries)
	{
		const std::string xml = "<core:object><core:object name=\"plugin\">"
								"<audio:audio-env name=\"env\"/>"
								"<audio:param-collector name=\"param-collector\" env=\"^env\"/>"
								"<other:param-interface-base-connector-uni name=\"interface-base-connector\"/>"
								"<audio:viz-collector name=\"viz-collector\" env=\"^env\" param-collector=\"^param-collector\"/>"
								"<audio:interface-base name=\"interface-base\" undo-count-max=\"50\" base-connector=\"^interface-base-connector\" "
								"param-collector=\"^param-collector\" viz-collector=\"^viz-collector\"/>"
			+ registries + "</core:object></core:object>";
		root = loadTree(name, xml, error);
		if (!error.empty())
			return false;
		collector = dynamic_cast<zem::CAudioParamCollector*>(root->findObject(zem::CString("plugin.param-collector")));
		undo = dynamic_cast<zem::CAudioParamUndo*>(root->findObject(zem::CString("plugin.interface-base")));
		master = registryNamed("param-registry");
		if (undo == nullptr || collector == nullptr || master == nullptr)
		{
			error = "instance objects missing";
			return false;
		}
		undo->setCollector(collector);
		return true;
	}
};

} // namespace zem_test

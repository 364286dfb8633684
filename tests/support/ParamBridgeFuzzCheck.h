#pragma once

// The editor's copy of a parameter against whatever the audio side may send: a bridge with UI
// parameters on it, built in code over a recording connector, driven by bytes that choose value
// blocks (groups, first elements, counts, layouts, values), reads (element offsets before and
// past the parameter, groups) and writes. For the seeded loop test and the libFuzzer entry; no
// test framework here.
#include "Core/CAttrMap.h"
#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "UI/CParamBridge.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUIParam.h"
#include "support/RecordingConnector.h"
#include "support/SharedDataScope.h"
#include "support/UIParamTree.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zem_test {

class CParamBridgeFuzzRig
{
public:
	static constexpr const char* kParam = "fuzz.p";

	CParamBridgeFuzzRig()
	{
		registerUIParamTestTags();
		root = zem::zemNew<zem::CStdEventBridge>();
		root->initRoot(zem::zemNew<zem::CEventRegistry>());
		zem::CObject* ui = add(root, "core:object", "ui", {});
		connector = dynamic_cast<CRecordingConnector*>(add(ui, "test:recording-connector", "interface-client-connector", {}));
		add(ui, "audio:interface-client", "interface-client", {{"client-connector", "^interface-client-connector"}});
		bridge = dynamic_cast<zem::CParamBridge*>(
			add(ui, "ui:param-bridge", "p-bridge", {{"param", kParam}, {"interface-client", "ui.interface-client"}}));
		handler = add(root, "test:param-handler", "h", {});
		// One on the first element, one further in on group 1, one following every group.
		for (const auto& [name, element, group] : {std::tuple{"a", "0", "0"}, std::tuple{"b", "5", "1"}, std::tuple{"c", "2", "7"}})
			params.push_back(dynamic_cast<zem::CUIParam*>(add(handler, "ui:ui-param", name,
				{{"bridge", "ui.p-bridge"}, {"element", element}, {"group-selector", group}, {"is-update-on-any-group", "true"}})));
		counter = add(root, "test:event-counter", "changes", {});
		if (isComplete())
		{
			counter->listenObject(bridge->getFullName(), zem::CString("param-change"), zem::CString("count"));
			describe(1);
		}
	}
	~CParamBridgeFuzzRig() { root->release(); }
	CParamBridgeFuzzRig(const CParamBridgeFuzzRig&) = delete;
	CParamBridgeFuzzRig& operator=(const CParamBridgeFuzzRig&) = delete;

	bool isComplete() const
	{
		if (connector == nullptr || bridge == nullptr || handler == nullptr || counter == nullptr)
			return false;
		for (const zem::CUIParam* param : params)
			if (param == nullptr)
				return false;
		return true;
	}

	// Runs the operations the bytes spell; false when an invariant broke.
	bool run(const std::uint8_t* data, std::size_t size)
	{
		m_data = data;
		m_size = size;
		m_at = 0;
		while (m_at < m_size)
		{
			bool sound = true;
			switch (byte() % 5)
			{
			case 0:
			case 1:
				sound = sendBlock();
				break;
			case 2:
				sound = read();
				break;
			case 3:
				sound = write();
				break;
			default:
				describe(1 + byte() % 3);
				break;
			}
			if (!sound)
				return false;
			// The connector keeps what it was sent: not across operations.
			connector->clear();
		}
		return true;
	}

	zem::CObject* root = nullptr;
	CRecordingConnector* connector = nullptr;
	zem::CParamBridge* bridge = nullptr;
	zem::CObject* handler = nullptr;
	zem::CObject* counter = nullptr;
	std::vector<zem::CUIParam*> params;

private:
	std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
	std::int32_t int16() { return static_cast<std::int16_t>(byte() | (byte() << 8)); }
	double number()
	{
		static const double specials[] = {0.0, -1.0, 1.0, 0.5, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
			std::numeric_limits<double>::infinity(), -0.0, 100.0};
		const std::uint8_t kind = byte();
		return kind < 40 ? specials[kind % 10] : (static_cast<double>(int16()) / 64.0);
	}

	// A description of elementSize values per element, range -10..10, a few default rows.
	void describe(std::int32_t elementSize)
	{
		CParamSpec spec{"Fuzz"};
		spec.elementSize = elementSize;
		spec.minValues = {-10.0};
		spec.maxValues = {10.0};
		spec.defaults.assign(static_cast<std::size_t>(elementSize) * (1 + byte() % 3), 1.0);
		connector->describe(kParam, spec);
		m_elementSize = elementSize;
		connector->forgetAnswers();
		connector->pollBaseData();
	}

	// A block as the audio side's reader lets it through: bounded group and elements, any layout.
	bool sendBlock()
	{
		static const std::int32_t groups[] = {0, 1, 2, 7, zem::ALL_GROUPS, 1023};
		zem::CAudioParamValueBlock block;
		block.group = groups[byte() % 6];
		block.elementOffset = byte() % 4 == 0 ? int16() & 0x7fff : byte() % 16;
		block.elementCount = byte() % 9;
		const std::uint8_t layout = byte();
		block.isReplacing = (layout & 1) != 0;
		block.elementSize = (layout & 2) != 0 ? m_elementSize + 1 : m_elementSize;
		block.isSingleGroup = (layout & 4) != 0;
		block.isSingleElement = (layout & 8) != 0;
		std::vector<double> values(static_cast<std::size_t>(block.elementCount * block.elementSize));
		for (double& value : values)
			value = number();
		block.values = values.empty() ? nullptr : values.data();
		const bool fits = block.elementSize == m_elementSize && !block.isSingleGroup && !block.isSingleElement
			&& bridge->hasDescription();
		const std::int32_t before = counter->getAttrInt("count");
		if (!connector->sendBlock(connector->listenerOf(kParam), block).empty())
			return false;
		// A block of another layout raises nothing.
		return fits || counter->getAttrInt("count") == before;
	}

	bool read()
	{
		zem::CUIParam* param = params[byte() % params.size()];
		const std::int32_t offset = static_cast<std::int8_t>(byte());
		const std::int32_t group = static_cast<std::int32_t>(byte() % 6) - 1;
		zem::CUIParamValues values = param->getValue(offset, group);
		values = param->getNormValue(offset, group);
		zem::CString text;
		param->getValueText(offset, text, byte() % 5 - 1, group, byte() % 3);
		(void)param->getDefValue(offset, byte() % 3);
		(void)param->getDefValueText(offset, byte() % 3);
		(void)param->getElementCount(group);
		const zem::CBuffer<std::uint8_t>* item = param->getDataItem(offset, 0);
		// Nothing is read before the parameter's first element.
		return static_cast<std::int64_t>(param->getElement()) + offset >= 0 || item == nullptr;
	}

	bool write()
	{
		zem::CUIParam* param = params[byte() % params.size()];
		const std::int32_t offset = static_cast<std::int8_t>(byte());
		const std::int32_t group = static_cast<std::int32_t>(byte() % 4) - 1;
		param->beginEdit();
		if (byte() % 2 == 0)
			param->setNormValue(offset, group, zem::CUIParamValues(number(), number()));
		else
			param->setValue(offset, group, zem::CUIParamValues(number(), number()));
		param->endEdit();
		// Whatever went out names elements at or after 0, and the element written (the last one;
		// those before it carry their defaults as they are) lies in range.
		for (const CSentCommand* change : connector->of("change-param"))
		{
			if (change->element < 0 || change->elementCount < 1 || change->group < 0)
				return false;
			const std::size_t size = change->values.size() / static_cast<std::size_t>(change->elementCount);
			for (std::size_t i = change->values.size() - size; i < change->values.size(); ++i)
				if (!(change->values[i] >= -10.0 && change->values[i] <= 10.0))
					return false;
		}
		return static_cast<std::int64_t>(param->getElement()) + offset >= 0 || connector->count("change-param") == 0;
	}

	static zem::CObject* add(zem::CObject* parent, const char* tag, const char* name,
		std::initializer_list<std::pair<const char*, const char*>> attrs)
	{
		zem::CAttrMap map;
		for (const auto& [key, value] : attrs)
			map.findOrInsertCStr(key)->value.setFromString(zem::CString(value));
		zem::CObject* child = nullptr;
		zem::CErrorChain* error = parent->createChild(child, zem::CString(tag), zem::CString(name), false, nullptr, &map);
		const bool failed = error != nullptr;
		zem::CErrorChain::logAndRelease(error);
		return failed ? nullptr : child;
	}

	CSharedDataScope m_shared;
	const std::uint8_t* m_data = nullptr;
	std::size_t m_size = 0;
	std::size_t m_at = 0;
	std::int32_t m_elementSize = 1;
};

} // namespace zem_test

/*
 * Builds plug-in instances with a visualisation collector for GoogleTest tests and reads the bytes
 * that collector writes back into plain records. A test makes a CVizTree, adds instances and
 * parameters to it, sets values, then requests a body and looks its records up by name. The
 * instances and definitions live in the tree, so the tree must outlast every pointer obtained from
 * it. Packets read back belong to the body instead. Failed steps are reported through GoogleTest
 * checks inside the helpers.
 */
#pragma once

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataPool.h"
#include "Core/CAttrMap.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ConverterTree.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zem_test {

// The objects of one instance that the visualisation path needs, as the plug-in template makes
// them: "<name>.audio-env", "<name>.param-collector", "<name>.viz-collector".
struct CVizInstance
{
	// Plain pointers to objects below the tree's root; this struct releases none of them.
	zem::CObject* root = nullptr;
	zem::CAudioEnv* env = nullptr;
	zem::CAudioParamCollector* params = nullptr;
	zem::CAudioVizCollector* viz = nullptr;
};

// One stream record or export slot record of a "viz-data" body.
struct CVizRecord
{
	std::string name;
	// Not stored in the bytes as such: readVizBody derives it from the packet count and the
	// packet's slot.
	bool isExport = false;
	std::vector<zem::CAudioVizData*> packets;
};

// A "viz-data" body read back; owns the packets.
struct CVizBody
{
	double time = 0.0;
	std::size_t size = 0;
	std::vector<CVizRecord> records;
	// Bodies are filled through a reference and not copied, since two bodies with the same packets
	// would each release them.
	~CVizBody()
	{
		for (CVizRecord& record : records)
			for (zem::CAudioVizData* packet : record.packets)
				zem::CAudioVizData::release(packet);
	}
	const CVizRecord* find(const std::string& name, bool isExport = false) const
	{
		// A stream and an export slot may share a name, so both name and kind must match; the
		// first match wins. The pointer holds only until records changes or the body goes.
		for (const CVizRecord& record : records)
			if (record.name == name && record.isExport == isExport)
				return &record;
		return nullptr;
	}
};

inline zem::CAttrMap attrMapOf(std::initializer_list<std::pair<const char*, const char*>> attrs)
{
	zem::CAttrMap map;
	for (const auto& [key, value] : attrs)
		map.findOrInsertCStr(key)->value.setFromString(zem::CString(value));
	return map;
}

// The shared tree with any number of instances under its root.
class CVizTree
{
public:
	// With exportSlotParam the collector takes part in the export slots through that parameter
	// (and the option parameters "<name>.opt1" and "<name>.opt2").
	CVizInstance makeInstance(const char* name, const char* exportSlotParam = "")
	{
		// The children are made in the order of their references: the environment first, then the
		// parameter collector that names it, then the visualisation collector that names both. The
		// checks are EXPECT because ASSERT needs a function returning void.
		CVizInstance instance;
		EXPECT_EQ(takeFirstLine(tree.root->createChild(instance.root, zem::CString("core:object"), zem::CString(name), false)), "");
		zem::CAttrMap none;
		EXPECT_EQ(takeFirstLine(instance.root->createChild(instance.env, zem::CString("audio:audio-env"), zem::CString("audio-env"), false, nullptr, &none)), "");
		zem::CAttrMap paramAttrs = attrMapOf({{"env", "^audio-env"}});
		EXPECT_EQ(takeFirstLine(instance.root->createChild(instance.params, zem::CString("audio:param-collector"),
					  zem::CString("param-collector"), false, nullptr, &paramAttrs)),
			"");
		const std::string opt1 = std::string(name) + ".opt1";
		const std::string opt2 = std::string(name) + ".opt2";
		// The option parameters are named only along with a slot parameter: instance "a" then gets
		// "a.opt1" and "a.opt2", otherwise both stay empty.
		zem::CAttrMap vizAttrs = attrMapOf({{"env", "^audio-env"}, {"param-collector", "^param-collector"},
			{"export-slot-param", exportSlotParam}, {"export-opt-param1", *exportSlotParam != 0 ? opt1.c_str() : ""},
			{"export-opt-param2", *exportSlotParam != 0 ? opt2.c_str() : ""}});
		EXPECT_EQ(takeFirstLine(instance.root->createChild(instance.viz, zem::CString("audio:viz-collector"),
					  zem::CString("viz-collector"), false, nullptr, &vizAttrs)),
			"");
		return instance;
	}

	// A definition made in the shared tree; real numbers by default.
	const zem::CAudioParamInfo* define(std::initializer_list<std::pair<const char*, const char*>> attrs)
	{
		// Null when the definition could not be made; otherwise the pointer refers to the
		// definition's own info and is good only while the definition lives.
		auto* def = tree.create<zem::CAudioParamDef>("audio:param", attrs);
		return def != nullptr ? &def->getInfo() : nullptr;
	}

	// A per-group real parameter 0..48 with one value per group.
	zem::CAudioParam* groupNumberParam(zem::CAudioParamCollector* params, const char* name)
	{
		zem::CAudioParam* param = params->getParam(zem::CString(name));
		// Each call makes a new definition, so changing one parameter's definition leaves the
		// others alone.
		param->setInfo(define({{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"},
						   {"min-values", "-100"}, {"max-values", "100"}, {"def-values", "0"}}),
			nullptr, zem::CAudioParamApplyContext{nullptr, nullptr, true});
		return param;
	}

	zem::CAudioParam* textParam(zem::CAudioParamCollector* params, const char* name)
	{
		zem::CAudioParam* param = params->getParam(zem::CString(name));
		// A single group, which is why setText always writes to group 0 and takes just an element.
		param->setInfo(define({{"element-size", "1"}, {"data-type", "string"}, {"converter", "shared::audio.paramcvt.text"},
						   {"is-single-group", "true"}, {"def-values", ""}}),
			nullptr, zem::CAudioParamApplyContext{nullptr, nullptr, true});
		return param;
	}

	CConverterTree tree;
};

inline void setGroupValue(zem::CAudioParam* param, std::int32_t group, double value)
{
	param->setValue(group, nullptr, nullptr, value);
}

inline void setText(zem::CAudioParam* param, std::int32_t element, const char* text)
{
	param->setString(0, element, zem::CString(text), nullptr, nullptr, zem::CAudioParamApplyContext{});
}

inline double enableValue(const zem::CAudioVizEntry* entry)
{
	// -1 stands for a missing value, so that a test can tell it from a stored 0. The entry must
	// have an enable parameter.
	const double* value = entry->enableParam->currentValues.getElement(0, 0);
	return value != nullptr ? *value : -1.0;
}

// Reads a "viz-data" body: time, records until the count 0.
inline void readVizBody(const std::vector<std::uint8_t>& bytes, CVizBody& body)
{
	// Returns void, as ASSERT requires, and hands its result over through body. A failed ASSERT
	// leaves only this function, so the caller goes on with the records read so far.
	body.size = bytes.size();
	zem::CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	ASSERT_EQ(reader.read(&body.time, 8), nullptr);
	for (;;)
	{
		// The count doubles as end mark. Time, 2, a name, two packets, 0 gives one record; time
		// followed directly by 0 is a valid body of 12 bytes without records.
		std::int32_t count = 0;
		ASSERT_EQ(reader.read(&count, 4), nullptr);
		if (count == 0)
			break;
		CVizRecord record;
		zem::CString name;
		ASSERT_EQ(reader.readString(name), nullptr);
		record.name = text(name);
		record.isExport = false;
		for (std::int32_t i = 0; i < count; ++i)
		{
			zem::CAudioVizData* packet = nullptr;
			ASSERT_EQ(takeFirstLine(zem::readVizDataPacket(reader, packet)), "");
			record.packets.push_back(packet);
		}
		// An export slot record is a record of one packet whose slot is set.
		record.isExport = count == 1 && record.packets[0] != nullptr && record.packets[0]->slot >= 0;
		// With the move the body takes over the packets and releases them in its destructor.
		body.records.push_back(std::move(record));
	}
	// Nothing may follow the end mark, so a writer that adds bytes after it fails here.
	std::int64_t left = 0;
	EXPECT_TRUE(reader.bytesLeft(&left));
	EXPECT_EQ(left, 0);
}

inline void requestVizData(zem::CAudioVizCollector* viz, CVizBody& body, double rate = 30.0)
{
	// Pass a new body for each request: time and size are overwritten, but records are appended to
	// those already there.
	zem::CWriteSeqBuffer out;
	ASSERT_EQ(takeFirstLine(viz->writeVizData(out, rate)), "");
	zem::CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	readVizBody(std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size()), body);
}

// An "export-slot-names" body as slot index to label.
template <typename Writer>
std::map<int, std::string> readSlotNames(Writer&& write)
{
	// write gets the buffer and returns an error chain, so any source of such a body can be read.
	// Unlike "viz-data", the count comes once at the front and no end mark follows.
	zem::CWriteSeqBuffer out;
	EXPECT_EQ(takeFirstLine(write(out)), "");
	zem::CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	zem::CMemoryReader reader(bytes.data(), bytes.size());
	std::int32_t count = 0;
	EXPECT_EQ(reader.read(&count, 4), nullptr);
	std::map<int, std::string> names;
	for (int i = 0; i < count; ++i)
	{
		std::int32_t index = 0;
		zem::CString label;
		EXPECT_EQ(reader.read(&index, 4), nullptr);
		EXPECT_EQ(reader.readString(label), nullptr);
		// Indices may have gaps: the pairs 0 "A" and 3 "B" give a map of two entries. A repeated
		// index keeps the last label.
		names[index] = text(label);
	}
	std::int64_t left = 0;
	EXPECT_TRUE(reader.bytesLeft(&left));
	EXPECT_EQ(left, 0);
	return names;
}

inline zem::CAudioVizData* makeMeterPacket(void*)
{
	// Makes the packet type that meterFrom relies on; the argument is not used.
	return zem::zemNew<zem::CAudioVizDataMeter>();
}

// A meter packet from the pool with its level set.
inline zem::CAudioVizData* meterFrom(zem::CAudioVizDataPool* pool, double level, std::int32_t group = 0)
{
	// The pool must hold meter packets, as the cast below is unchecked. Null is passed on when the
	// pool gives no packet.
	zem::CAudioVizData* packet = pool->take();
	if (packet == nullptr)
		return nullptr;
	static_cast<zem::CAudioVizDataMeter*>(packet)->level = level;
	packet->group = group;
	// The level serves as time too, so meterFrom(pool, 0.5, 2) gives level 0.5, group 2 and time
	// 0.5, and rising levels make later packets.
	packet->time = level;
	return packet;
}

} // namespace zem_test

/*
 * Turns the stored controller record into a fixed array of parameter names and answers lookups
 * from it. initChilds reads the record and passes it to load, which fills the slots under m_mutex;
 * the getters take the same mutex. An empty name marks a free slot.
 */
#include "Audio/CAudioCCTable.h"

#include "Audio/CAudioParamCollector.h"
#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CTypeCode.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioCCTable");

namespace {

const char* const kRecordKey = "ccmap";

} // namespace

CAudioCCTable::CAudioCCTable()
{
	m_listener.owner = this;
}

CAudioCCTable::~CAudioCCTable()
{
	m_listener.detach();
}

CErrorChain* CAudioCCTable::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAppData* local = CAppData::getLocalScope();
	CBuffer<std::uint8_t> record;
	if (local != nullptr)
	{
		// Attached before the item is read; deinit and the destructor both detach it, so that it
		// does not outlive its owner.
		m_listener.attach(local, CString(kRecordKey));
		local->readData(CString(kRecordKey), record, typeCode("adat"), false);
	}
	// A load error is logged here instead of returned, so a damaged record does not stop the
	// instance from being built. Without a local scope the record is empty and every slot ends up
	// free.
	CErrorChain::logAndRelease(load(record));
	return nullptr;
}

CErrorChain* CAudioCCTable::deinit()
{
	m_listener.detach();
	return ZEM_PASS_UP_OBJ(CObject::deinit(), getFullName());
}

CErrorChain* CAudioCCTable::load(const CBuffer<std::uint8_t>& record)
{
	std::lock_guard guard(m_mutex);
	// The slots are cleared first, so nothing of an earlier record survives, even when reading
	// fails halfway.
	for (CString& slot : m_slots)
		slot.assign(emptyString);
	if (record.size() == 0)
		return nullptr;
	CMemoryReader reader(record.data(), record.size());
	std::int32_t count = 0;
	if (CErrorChain* error = reader.read(&count, sizeof(count)))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A count of zero or less reads no entries, and a failed read ends the loop whatever the count
	// promised.
	for (std::int32_t i = 0; i < count; ++i)
	{
		std::int32_t controller = 0;
		CString name;
		if (CErrorChain* error = reader.read(&controller, sizeof(controller)))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// The name is read before the controller is checked, so that the reader stands at the next
		// entry when this one is skipped.
		if (CErrorChain* error = reader.readString(name))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// A controller the table has no slot for is passed over; the entries after it still count.
		if (controller < 0 || controller >= kControllerCount)
		{
			CErrorChain::logAndRelease(ZEM_ERROR_OBJ(nullptr, getFullName(),
				"@zemstr_CAudioCCTable_load_BadController MIDI controller %1 of '%2' is outside 0 to 127.",
				CString::fromInt(controller), name));
			continue;
		}
		// When a controller occurs twice, the later entry wins.
		m_slots[controller] = name;
	}
	return nullptr;
}

CString CAudioCCTable::getParamName(std::int32_t controller)
{
	std::lock_guard guard(m_mutex);
	return controller >= 0 && controller < kControllerCount ? m_slots[controller] : CString();
}

CAudioParam* CAudioCCTable::getParam(std::int32_t controller)
{
	// Works on a copy of the name, so m_mutex is no longer held while the tree and the collector
	// are searched.
	const CString name = getParamName(controller);
	auto* collector = dynamic_cast<CAudioParamCollector*>(findObject(CString("^param-collector")));
	return name.isEmpty() || collector == nullptr ? nullptr : collector->findParam(name);
}

int CAudioCCTable::assignedCount()
{
	std::lock_guard guard(m_mutex);
	int count = 0;
	// Counts stored names, including those for which the collector finds no parameter.
	for (const CString& slot : m_slots)
		count += slot.isEmpty() ? 0 : 1;
	return count;
}

} // namespace zem

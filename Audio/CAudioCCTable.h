#pragma once

#include "Core/CAppDataListener.h"
#include "Core/CBuffer.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>
#include <mutex>

namespace zem {

class CAudioParam;

// "audio:cctable": which audio parameter each MIDI controller 0..127 drives, as stored per user
// in the local application data ("ccmap", block "adat": int32 count, then per entry an int32
// controller and the parameter's full name as a string). Read once when the instance is built;
// later changes of the item do not reach a built table.
//
// The parameters of the graph do not exist yet when the table loads, so a slot keeps the
// parameter's name and getParam resolves it through the instance's collector ("^param-collector").
class CAudioCCTable : public CObject
{
public:
	static constexpr std::int32_t kControllerCount = 128;

	CAudioCCTable();
	~CAudioCCTable() override;

	// Loads "ccmap"; a damaged record is logged and the table keeps what was read before it.
	[[nodiscard]] CErrorChain* initChilds() override;
	[[nodiscard]] CErrorChain* deinit() override;

	// Main thread. The slots from a "ccmap" record (empty bytes: none assigned).
	[[nodiscard]] CErrorChain* load(const CBuffer<std::uint8_t>& record);
	// Any thread. Empty / null when the controller is not assigned or outside 0..127.
	CString getParamName(std::int32_t controller);
	CAudioParam* getParam(std::int32_t controller);
	int assignedCount();

private:
	// Ignores changes of the stored item (see the class comment).
	class CIgnoringListener : public CAppDataListener<CAudioCCTable>
	{
	public:
		void onUpdate(const CUpdateInfo* /*info*/) override {}
	};

	std::recursive_mutex m_mutex;
	CString m_slots[kControllerCount];
	CIgnoringListener m_listener;
};

} // namespace zem

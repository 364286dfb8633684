#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamUndoData;

// A user's routing change that gives a channel group its first fed channel (a group split off
// another, or a channel moved into an unused group) lets that group start with the settings of
// the group its channels came from, not with the instance's defaults: a channel moved apart
// keeps sounding as it did. Made before the change (it reads the routing then), asked after it;
// the copies go into the change's own undo step. Main thread.
class CAudioGroupSplit
{
public:
	// ioPrefix: the full name of the routing parameters up to and with the '.' ("…io-params.").
	// Without the grouping and in-routing parameters there the object does nothing.
	CAudioGroupSplit(CAudioParamCollector* collector, const CString& ioPrefix);

	// The new groups of the routing now, each with the group it came from.
	struct CSplit
	{
		std::int32_t group = 0;
		std::int32_t source = 0;
	};
	CArray<CSplit> findSplits() const;
	// Every multi-group parameter outside the routing's own takes, in each new group, the values
	// of its source group (recorded in step when it is not null).
	void copyIntoNewGroups(CAudioParamUndoData* step);

	// The name prefix of the routing parameters when param is one whose change can make a new
	// group (grouping or in-routing), else empty.
	static CString routingPrefixOf(const CString& paramName);

private:
	struct CRouting
	{
		CArray<std::int32_t> grouping;
		CArray<std::int32_t> inRouting;
		CArray<std::int32_t> muted;
	};
	CRouting read() const;
	// Per group: whether a fed channel that is not muted belongs to it.
	static CArray<bool> groupsInUse(const CRouting& routing);

	CAudioParamCollector* collector = nullptr;
	CString prefix;
	CAudioParam* grouping = nullptr;
	CAudioParam* inRouting = nullptr;
	CAudioParam* mute = nullptr;
	CRouting before;
};

} // namespace zem

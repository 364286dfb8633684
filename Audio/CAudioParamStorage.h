#pragma once

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

class CAudioParamInfo;
struct CAudioParamValueBuffer;
class CErrorChain;
class CInputStream;
class COutputStream;
class CString;

// The values of one parameter per group and element, the default elements that stand for
// everything never written, and the data set that owns the string and raw items. No lock: the
// owner serialises access (the parameter's mutex; the processing copy is written only on the
// audio thread). Group arrays come from the pooled allocator, so writes of up to 8 doubles into
// groups that exist never reach the system heap.
class CAudioParamStorage
{
public:
	// Bounds for counts read from outside data.
	static constexpr std::int32_t kMaxGroupCount = 1024;
	static constexpr std::int32_t kMaxElementSize = 65536;
	static constexpr std::int32_t kMaxElementCount = 1 << 20;
	// How far past an end of its range, as a share of the range, checkAgainst still takes a
	// value for that end: far above a mapping's rounding, far below any step a user can set.
	static constexpr double kRangeRoundingHair = 1e-12;

	CAudioParamStorage() = default;
	~CAudioParamStorage();
	CAudioParamStorage(const CAudioParamStorage&) = delete;
	CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;

	// The process's empty storage: no format, no group. Stands for absent defaults.
	static const CAudioParamStorage& emptyStorage();

	// Empties the storage and sets the element format.
	void reset(std::int32_t newElementSize, std::int32_t newDataType, bool singleGroup, bool singleElement);
	// Drops every group, item and default element; the format stays.
	void clear();
	// n doubles become the default elements; string and raw items are cloned from source.
	void setDefaultElements(const double* values, std::int32_t n, const CAudioParamData* source);
	// The default elements become a copy of group 0 (none without a group).
	void updateDefaults();
	void setGroupCount(std::int32_t n);
	// The only write. A block of another format, or any block before the format is set, is
	// dropped; ALL_GROUPS makes the block the defaults of every group.
	void setValues(const CAudioParamValueBlock& block);
	// setValues for a block whose data set is the writer's to give away (the audio thread's
	// hand-over): its items move in instead of being copied and the items the write replaces move
	// out into it, so the write neither allocates nor frees item content. An ALL_GROUPS block of
	// items becomes the common row that every group reads (no group is held afterwards).
	void takeValues(const CAudioParamValueBlock& block, CAudioParamData& items);
	// Fills an empty storage from a "def-values" text with the description's format.
	[[nodiscard]] CErrorChain* parseDefValues(const CString& text, const CAudioParamInfo& info);
	// Every component into its range; NaN becomes the minimum.
	void clampToRange(const CAudioParamInfo& info);
	// For values from outside (a restored state): at most maxGroups groups (one for a single-group
	// description) of at most maxElements elements (one for a single-element one), and every
	// real component finite and within its range (or a rounding hair past an end, see
	// kRangeRoundingHair). The error names what is wrong.
	[[nodiscard]] CErrorChain* checkAgainst(const CAudioParamInfo& info, std::int32_t maxGroups, std::int32_t maxElements) const;

	// The storage data set: all groups for a negative group, else that one group (its default
	// elements when the storage does not hold it).
	[[nodiscard]] CErrorChain* save(COutputStream& stream, std::int32_t group) const;
	// All or nothing: a failed load leaves values and items exactly as they were.
	[[nodiscard]] CErrorChain* load(CInputStream& stream);
	// For stored values: every channel group reads a single-group storage's row 0, so rows of
	// other groups are dropped with their items (earlier versions wrote them when a host set
	// another group's host parameter of such a parameter). A storage of every group keeps all.
	void dropUnreadGroups();

	// Element e of group g by the reading rule: the single flags pick group or element 0, and
	// what the storage does not hold reads as default element e, else default element 0. Null
	// when there is neither.
	const double* getElement(std::int32_t group, std::int32_t element) const;
	std::int32_t getGroupLength(std::int32_t group) const
	{
		return group >= 0 && group < groupCount ? groupLengths[group] : 0;
	}
	const double* getGroupValues(std::int32_t group) const
	{
		return group >= 0 && group < groupCount ? groupValues[group] : nullptr;
	}
	// Default element e, or default element 0 when the list is shorter; null without defaults.
	const double* defaultElementAt(std::int32_t element) const;
	std::int32_t getDefaultElementCount() const
	{
		return elementSize > 0 ? defaultElements.size() / elementSize : 0;
	}
	// Copies the element format into a block.
	void setBlockFormat(CAudioParamValueBlock& block) const;
	bool hasFormatOf(const CAudioParamValueBlock& block) const;
	void swap(CAudioParamStorage& other) noexcept;

	std::int32_t elementSize = 0;
	std::int32_t dataType = 0;
	bool isSingleGroup = false;
	bool isSingleElement = false;
	CAudioParamData dataSet;
	CBuffer<double*> groupValues;
	CBuffer<std::int32_t> groupLengths;
	std::int32_t groupCount = 0;
	bool isFormatSet = false;
	CBuffer<double> defaultElements;

private:
	bool holdsItems() const { return dataType != kParamDataReal; }
	bool isWritable(const CAudioParamValueBlock& block) const;
	void writeAllGroups(const CAudioParamValueBlock& block);
	void takeAllGroups(const CAudioParamValueBlock& block, CAudioParamData& items);
	// With handOver, items move between the block's data set and this storage's (takeValues).
	void writeGroup(const CAudioParamValueBlock& block, CAudioParamData* handOver = nullptr);
	// Room for elements (uninitialised), keeping the first ones; reuses a large enough block.
	void growGroup(std::int32_t group, std::int32_t elements);
	void fillDefaults(std::int32_t group, std::int32_t from, std::int32_t to);
	void releaseItems(const double* values, std::int64_t count);
	[[nodiscard]] CErrorChain* saveItemGroups(COutputStream& stream, std::int32_t first, std::int32_t count) const;
	[[nodiscard]] CErrorChain* loadGroups(CInputStream& stream, std::int32_t count, const CAudioParamData* items);
	// Takes a loaded storage's groups over; its item indices point into items.
	void adoptGroups(CAudioParamStorage& loaded, const CAudioParamData& items);
	[[nodiscard]] CErrorChain* storeParsedToken(const CString& token, const CAudioParamInfo& info, std::int32_t group,
		std::int32_t element, std::int32_t component);
};

// The value block message of the editor exchange: header, values or item indices and items.
[[nodiscard]] CErrorChain* writeParamValues(const CAudioParamValueBlock& block, COutputStream& stream);
// On success the block's values and data set point into buffer and its source is source.
[[nodiscard]] CErrorChain* readParamValues(
	CAudioParamValueBuffer& buffer, CInputStream& stream, CAudioParamValueBlock& block, const void* source);

} // namespace zem

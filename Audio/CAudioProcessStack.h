#pragma once

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CPtrList.h"

#include <cstdint>

namespace zem {

class CAudioParamStorage;

// The process of a stacked definition: per channel group of input port 0, copies of the
// definition's own process in levels in series (the level count follows "stack-param"), one
// copy per level or, in a channel stack, one per channel key. The last level's copies are the
// stack's output sources. A group that takes channels over from another group while playing
// (a channel moved to another group) starts its new modules from the states of those the
// channels leave, level by level; a group that vanished keeps its copies for that until its
// block ends. Audio thread, except init and destruction; copies are built and deleted in update
// and process, with the pooled allocator.
class CAudioProcessStack : public CAudioProcessBase
{
public:
	static constexpr std::int32_t kMaxKeys = CAudioProcessPort::kMaxChannels;

	// The channels of one stack input port that belong to one group.
	struct CPortChannels
	{
		std::int32_t number = 0;
		CAudioProcessPort* port = nullptr;
		std::int32_t keys[kMaxKeys] = {};
		std::int32_t keyCount = 0;
		bool isSeen = false;
	};
	struct CCopy
	{
		~CCopy();
		// One entry per port record of the group (level 0 only; null where the port carries
		// none of the group's channels).
		CArray<CAudioProcessLink*> links;
		CAudioProcessBase* process = nullptr;
	};
	struct CLevel
	{
		CPtrList<CCopy> copies;
	};
	struct CGroup
	{
		std::int32_t group = 0;
		CPtrList<CPortChannels> ports;
		std::int32_t columnOfChannel[kMaxKeys] = {};
		std::int32_t totalRefs = 0;
		std::int32_t channelRefs[kMaxKeys] = {};
		std::int32_t channelOfColumn[kMaxKeys] = {};
		std::int32_t columnCount = 0;
		CPtrList<CLevel> levels;
	};
	// A level-0 link and the stack port slot whose buffer it receives each block.
	struct CInputRoute
	{
		CAudioProcessLink* link = nullptr;
		CAudioChannelSource* const* slot = nullptr;
	};

	CAudioProcessStack();
	~CAudioProcessStack() override;

	// Main thread: binds "stack-param". Never fails.
	[[nodiscard]] CErrorChain* init() override;
	void reset() override;
	void update() override;
	void process() override;
	void detach() override;
	// A stack inside a copy of an outer stack: kept until the next update, which hands each of
	// its copies the donor stack's copy at the same level that served the same channels.
	void carryStatesFrom(CAudioProcessBase* donor) override;

	// Element 0 of the group (group 0 for a single-group storage) when it holds one, else
	// default element 0, else 0.0.
	static double leadingValue(const CAudioParamStorage& storage, std::int32_t group);

	const CAudioParamStorage* stackParamValues = nullptr;
	std::uint32_t stackParamChangeMask = 0;
	CPtrList<CGroup> groups;
	// Groups that vanished in this block's update: donors until the copies ran.
	CPtrList<CGroup> leavingGroups;
	// Whether a copy was given a donor in this block's update.
	bool hasCarries = false;
	// The stack of the same definition that served the joining channels (until the next update).
	CAudioProcessStack* carryDonor = nullptr;
	CArray<CAudioProcessBase*> runList;
	CArray<CInputRoute> inputRoutes;

private:
	bool isChannelStack() const;
	void syncGroups();
	// Per channel key of input port 0, the group that holds it (null: none).
	void noteKeyOwners(CGroup** owners) const;
	void carryToJoiningGroups(CGroup* const* owners);
	void carryFromDonorStack();
	// The donor's group that holds one of the group's channels, else its only group.
	const CGroup* findDonorGroup(const CGroup& group) const;
	void endCarries();
	void removeGroup(std::int32_t index);
	void syncPorts(CGroup& group);
	void syncPortRecord(CGroup& group, CAudioProcessPort& port);
	void removePortRecord(CGroup& group, std::int32_t index);
	void addColumnRef(CGroup& group, std::int32_t key);
	void removeColumnRef(CGroup& group, std::int32_t key);
	void syncLevels(CGroup& group);
	std::int32_t targetLevels(const CGroup& group) const;
	CCopy* makeCopy(CGroup& group, CLevel& level, std::int32_t levelIndex);
	void linkLevelZero(CGroup& group, CCopy& copy);
	void rebuildInputRoutes();
	void routeRecord(const CGroup& group, std::int32_t recordIndex);
};

} // namespace zem

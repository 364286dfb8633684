/*
 * Runs the definition's process several times in series, with the number of levels taken from a
 * parameter. Each channel group has its own levels, and a level holds one copy per column: a plain
 * stack has one column for all the group's channels, a channel stack one per channel. update
 * brings groups, port records, columns and levels into line with the ports, then renews runList
 * and inputRoutes; process hands the input buffers to level 0 and runs the list. Copies can take
 * over state from other copies, which update arranges and process ends after the block.
 */
#include "Audio/CAudioProcessStack.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>

namespace zem {

namespace {

// Room for every copy and route of a stereo stack of several levels without growing on the
// audio thread.
constexpr std::int32_t kReservedStackRuns = 32;

void connect(CAudioProcessBase* from, CAudioProcessBase* to)
{
	// A copy whose build failed has a null process; skipping it breaks its own column's chain and
	// leaves the others running.
	if (from != nullptr && to != nullptr)
		from->connectOutput(to, 0, 0);
}

void disconnect(CAudioProcessBase* from, CAudioProcessBase* to)
{
	if (from != nullptr && to != nullptr)
		from->disconnectOutput(to, 0, 0);
}

} // namespace

CAudioProcessStack::CCopy::~CCopy()
{
	zemDelete(process);
}

CAudioProcessStack::CAudioProcessStack()
{
	hasOwnOutputs = false;
}

CAudioProcessStack::~CAudioProcessStack()
{
	inputRoutes.clear();
	runList.clear();
	groups.clear();
	leavingGroups.clear();
}

bool CAudioProcessStack::isChannelStack() const
{
	return definition != nullptr && definition->isChannelStack;
}

CErrorChain* CAudioProcessStack::init()
{
	stackParamValues = nullptr;
	stackParamChangeMask = 0;
	if (definition != nullptr && !definition->stackParam.isEmpty())
		bindParamByName(CAudioProcessDefBaseInit::resolveParamName(definition->stackParam, name()), &stackParamValues,
			&stackParamChangeMask, false, false);
	runList.clear();
	inputRoutes.clear();
	runList.ensureCapacity(kReservedStackRuns);
	inputRoutes.ensureCapacity(kReservedStackRuns);
	return nullptr;
}

// Storage with a single group is read at group 0, whichever group asks. An empty group falls back
// to the first default element, then to 0.0.
double CAudioProcessStack::leadingValue(const CAudioParamStorage& storage, std::int32_t group)
{
	const std::int32_t read = storage.isSingleGroup ? 0 : group;
	if (storage.getGroupLength(read) > 0)
		return storage.getGroupValues(read)[0];
	const double* fallback = storage.defaultElementAt(0);
	return fallback != nullptr ? *fallback : 0.0;
}

// Per block -------------------------------------------------------------------------------------

void CAudioProcessStack::reset()
{
	CAudioProcessBase::reset();
	for (CAudioProcessBase* copy : runList)
		copy->reset();
}

// Input buffers reach the level-0 copies by reference; nothing is copied.
void CAudioProcessStack::process()
{
	gatherInputs();
	for (const CInputRoute& route : inputRoutes)
	{
		// The route holds the address of the slot, not its content, so each block follows the
		// channel the slot points to now.
		const CAudioChannelSource* channel = *route.slot;
		CAudioChannelSource* target = channel != nullptr ? route.link->channelFor(channel->key) : nullptr;
		if (target != nullptr && channel->buffer != nullptr)
		{
			// The new reference is taken before the old one is released: if the target already
			// holds this same buffer, releasing first could drop its last reference.
			++CAudioBufferCache::header(channel->buffer)->referenceCount;
			CAudioBufferCache::release(target->buffer);
			target->buffer = channel->buffer;
		}
		route.link->frames = blockFrames;
	}
	// The level-0 links hold their own references by now, so the stack can let go before the
	// copies run.
	releaseBuffers();
	for (CAudioProcessBase* copy : runList)
		copy->process();
	endCarries();
}

// The copies are told to drop their donors before leavingGroups is emptied, because a donor can be
// a copy inside a leaving group.
void CAudioProcessStack::endCarries()
{
	if (hasCarries)
		for (CAudioProcessBase* copy : runList)
			copy->carryStatesFrom(nullptr);
	hasCarries = false;
	leavingGroups.clear();
}

void CAudioProcessStack::detach()
{
	for (CGroup* group : groups)
		for (CLevel* level : group->levels)
			for (CCopy* copy : level->copies)
				if (copy->process != nullptr)
					copy->process->detach();
	CAudioProcessBase::detach();
}

// Update ---------------------------------------------------------------------------------------

void CAudioProcessStack::update()
{
	if (!relinked && stackParamChangeMask == 0)
	{
		// A donor may be waiting even when neither ports nor levels changed, since carryStatesFrom
		// only stores it and sets updatePending.
		carryFromDonorStack();
		return;
	}
	CGroup* owners[kMaxKeys] = {};
	// Noted before the records change, as they show only the new assignment afterwards. The
	// pointers stay valid through syncGroups because removed groups move to leavingGroups.
	noteKeyOwners(owners);
	syncGroups();
	runList.clear();
	for (CGroup* group : groups)
	{
		syncPorts(*group);
		syncLevels(*group);
		// Level by level, so that a copy runs after the one that feeds it.
		for (CLevel* level : group->levels)
			for (CCopy* copy : level->copies)
				if (copy->process != nullptr)
					runList.add(copy->process);
	}
	// Comes after all syncing, since routes point to links of level-0 copies that syncing may add
	// or delete.
	rebuildInputRoutes();
	carryToJoiningGroups(owners);
	carryFromDonorStack();
}

// Only a stack of the same definition is accepted as donor, and it is just remembered here: the
// copies are matched in update, once the groups are in line. With any other argument, null
// included, the present copies are told to end their carry.
void CAudioProcessStack::carryStatesFrom(CAudioProcessBase* donor)
{
	carryDonor = dynamic_cast<CAudioProcessStack*>(donor);
	if (carryDonor != nullptr && carryDonor->definition != definition)
		carryDonor = nullptr;
	if (carryDonor != nullptr)
	{
		updatePending = 1;
		return;
	}
	for (CAudioProcessBase* copy : runList)
		copy->carryStatesFrom(nullptr);
}

// Copies match by level and, in a channel stack, by the channel they serve.
void CAudioProcessStack::carryFromDonorStack()
{
	if (carryDonor == nullptr)
		return;
	for (const CGroup* group : groups)
	{
		const CGroup* donor = findDonorGroup(*group);
		if (donor == nullptr)
			continue;
		const std::int32_t levelCount = std::min(group->levels.count(), donor->levels.count());
		for (std::int32_t i = 0; i < levelCount; ++i)
			for (std::int32_t c = 0; c < group->levels[i]->copies.count(); ++c)
			{
				// A channel that has left keeps its old number in columnOfChannel, so channelRefs
				// decides whether the donor's column really serves it.
				const std::int32_t d = isChannelStack() ? donor->columnOfChannel[group->channelOfColumn[c]] : 0;
				const bool isServed = !isChannelStack() || donor->channelRefs[group->channelOfColumn[c]] > 0;
				if (!isServed || d >= donor->levels[i]->copies.count())
					continue;
				CAudioProcessBase* copy = group->levels[i]->copies[c]->process;
				CAudioProcessBase* from = donor->levels[i]->copies[d]->process;
				if (copy != nullptr && from != nullptr)
				{
					copy->carryStatesFrom(from);
					hasCarries = true;
				}
			}
	}
	carryDonor = nullptr;
}

// Picks the first donor group that serves a channel this group has on port0. With no channel in
// common a sole donor group is still used; with several, none is taken.
const CAudioProcessStack::CGroup* CAudioProcessStack::findDonorGroup(const CGroup& group) const
{
	const CAudioProcessStack& donor = *carryDonor;
	for (const CPortChannels* record : group.ports)
		if (record->port == port0)
			for (std::int32_t i = 0; i < record->keyCount; ++i)
				for (const CGroup* candidate : donor.groups)
					if (candidate->channelRefs[record->keys[i]] > 0)
						return candidate;
	return donor.groups.count() == 1 ? donor.groups[0] : nullptr;
}

void CAudioProcessStack::noteKeyOwners(CGroup** owners) const
{
	for (CGroup* group : groups)
		for (const CPortChannels* record : group->ports)
			if (record->port == port0)
				for (std::int32_t i = 0; i < record->keyCount; ++i)
					owners[record->keys[i]] = group;
}

// A plain stack only: a channel stack's copies serve one channel each.
void CAudioProcessStack::carryToJoiningGroups(CGroup* const* owners)
{
	if (isChannelStack())
		return;
	// If channels 0 and 1 were in group 0 and channel 1 moves to group 1, owners[1] still names
	// group 0, so group 1 takes its states from there, level by level. The first channel found
	// with another former owner decides.
	for (CGroup* group : groups)
	{
		CGroup* donor = nullptr;
		for (const CPortChannels* record : group->ports)
			if (record->port == port0)
				for (std::int32_t i = 0; i < record->keyCount && donor == nullptr; ++i)
				{
					CGroup* owner = owners[record->keys[i]];
					donor = owner != group ? owner : nullptr;
				}
		if (donor == nullptr)
			continue;
		const std::int32_t levelCount = std::min(group->levels.count(), donor->levels.count());
		for (std::int32_t i = 0; i < levelCount; ++i)
		{
			const CLevel& level = *group->levels[i];
			const CLevel& donorLevel = *donor->levels[i];
			if (level.copies.isEmpty() || donorLevel.copies.isEmpty())
				continue;
			CAudioProcessBase* copy = level.copies[0]->process;
			if (copy != nullptr && donorLevel.copies[0]->process != nullptr)
			{
				copy->carryStatesFrom(donorLevel.copies[0]->process);
				hasCarries = true;
			}
		}
	}
}

void CAudioProcessStack::syncGroups()
{
	// One bit per group number, taken from port0 alone: a group that appears just on other ports
	// gets no copies.
	std::uint32_t present = 0;
	for (std::int32_t c = 0; c < port0->channelCount; ++c)
		present |= 1u << (static_cast<std::uint32_t>(port0->channels[c].group) & 31u);
	for (std::int32_t i = groups.count() - 1; i >= 0; --i)
		if ((present >> (static_cast<std::uint32_t>(groups[i]->group) & 31u) & 1u) == 0)
			removeGroup(i);
	for (std::int32_t g = 0; g < 32; ++g)
	{
		if ((present >> g & 1u) == 0)
			continue;
		bool isKnown = false;
		for (const CGroup* group : groups)
			isKnown = isKnown || group->group == g;
		if (!isKnown)
			groups.addNew()->group = g;
	}
}

void CAudioProcessStack::removeGroup(std::int32_t index)
{
	CGroup& group = *groups[index];
	// Only the last level feeds the destinations, so only its copies are registered as output
	// sources.
	if (!group.levels.isEmpty())
		for (CCopy* copy : group.levels[group.levels.count() - 1]->copies)
			if (copy->process != nullptr)
			{
				removeOutputSource(copy->process);
				copy->process->detach();
			}
	// Kept alive instead of deleted, as its copies may serve as donors until endCarries.
	leavingGroups.addOwned(groups.takeAt(index));
}

void CAudioProcessStack::syncPorts(CGroup& group)
{
	// Records that no port marks in this pass belong to ports that are gone and are removed below.
	for (CPortChannels* record : group.ports)
		record->isSeen = false;
	for (CAudioProcessPort* port : ports)
		syncPortRecord(group, *port);
	for (std::int32_t i = group.ports.count() - 1; i >= 0; --i)
		if (!group.ports[i]->isSeen)
			removePortRecord(group, i);
}

void CAudioProcessStack::syncPortRecord(CGroup& group, CAudioProcessPort& port)
{
	std::int32_t index = 0;
	while (index < group.ports.count() && group.ports[index]->number != port.number)
		++index;
	if (index == group.ports.count())
	{
		// Entry j of a level-0 copy's links belongs to group.ports[j], so a new record needs a new
		// entry in each of those copies.
		group.ports.addNew()->number = port.number;
		if (!group.levels.isEmpty())
			for (CCopy* copy : group.levels[0]->copies)
				copy->links.add(nullptr);
	}
	CPortChannels& record = *group.ports[index];
	record.port = &port;
	record.isSeen = true;

	std::uint32_t wanted = 0;
	for (std::int32_t c = 0; c < port.channelCount; ++c)
		if (port.channels[c].group == group.group && port.channels[c].key >= 0 && port.channels[c].key < kMaxKeys)
			wanted |= 1u << port.channels[c].key;
	// Compacts the kept keys and clears their bits, which leaves only new keys in wanted. With
	// keys 0 and 1 and channels 1 and 2 wanted, 0 is released, 1 moves to the front and 2 is added
	// behind it.
	std::int32_t kept = 0;
	for (std::int32_t i = 0; i < record.keyCount; ++i)
	{
		const std::int32_t key = record.keys[i];
		if ((wanted >> key & 1u) != 0)
		{
			wanted &= ~(1u << key);
			record.keys[kept++] = key;
		}
		else
			removeColumnRef(group, key);
	}
	record.keyCount = kept;
	for (std::int32_t key = 0; key < kMaxKeys; ++key)
	{
		if ((wanted >> key & 1u) == 0)
			continue;
		// The key is counted before addColumnRef, so a copy made there finds keyCount above 0 and
		// gets its link to this port.
		record.keys[record.keyCount++] = key;
		addColumnRef(group, key);
	}

	if (group.levels.isEmpty())
		return;
	// Copies just made have their link from linkLevelZero; this serves the older ones when the
	// record gains its first key or loses its last.
	for (CCopy* copy : group.levels[0]->copies)
	{
		CAudioProcessLink*& link = copy->links[index];
		if (copy->process == nullptr)
			continue;
		if (record.keyCount > 0 && link == nullptr)
			link = copy->process->addInputLink(record.number, 0);
		else if (record.keyCount == 0 && link != nullptr)
		{
			copy->process->removeInputLink(link);
			link = nullptr;
		}
	}
}

// The record's channels are released too, so a column fed only through that port goes with it.
void CAudioProcessStack::removePortRecord(CGroup& group, std::int32_t index)
{
	CPortChannels& record = *group.ports[index];
	if (!group.levels.isEmpty())
		for (CCopy* copy : group.levels[0]->copies)
		{
			if (copy->links[index] != nullptr && copy->process != nullptr)
				copy->process->removeInputLink(copy->links[index]);
			copy->links.removeAt(index);
		}
	const std::int32_t keyCount = record.keyCount;
	record.keyCount = 0;
	for (std::int32_t i = 0; i < keyCount; ++i)
		removeColumnRef(group, record.keys[i]);
	group.ports.removeAt(index);
}

// References are counted per port and channel: a channel on two ports has a count of 2 and stays
// served until both let go. A plain stack makes its one column on the group's first reference and
// drops it with the last.
void CAudioProcessStack::addColumnRef(CGroup& group, std::int32_t key)
{
	++group.totalRefs;
	if (group.channelRefs[key]++ != 0)
		return;
	if (!isChannelStack() && group.totalRefs != 1)
		return;
	const std::int32_t column = group.columnCount;
	group.columnOfChannel[key] = column;
	group.channelOfColumn[column] = key;
	++group.columnCount;
	const std::int32_t levelCount = group.levels.count();
	// The column is appended in every level, where makeCopy puts it, so a copy's index equals its
	// column number.
	for (std::int32_t i = 0; i < levelCount; ++i)
	{
		CCopy* copy = makeCopy(group, *group.levels[i], i);
		if (i > 0)
			connect(group.levels[i - 1]->copies[column]->process, copy->process);
		else
			linkLevelZero(group, *copy);
		if (i == levelCount - 1 && copy->process != nullptr)
			addOutputSource(copy->process);
	}
}

void CAudioProcessStack::removeColumnRef(CGroup& group, std::int32_t key)
{
	--group.totalRefs;
	if (group.channelRefs[key]-- != 1)
		return;
	if (!isChannelStack() && group.totalRefs != 0)
		return;
	const std::int32_t column = group.columnOfChannel[key];
	// Closes the gap in both maps. With channels 4, 5 and 6 in columns 0, 1 and 2, removing 5
	// moves 6 to column 1, matching the removeAt calls below.
	for (std::int32_t k = 0; k < kMaxKeys; ++k)
		if (group.columnOfChannel[k] > column)
			--group.columnOfChannel[k];
	std::copy(group.channelOfColumn + column + 1, group.channelOfColumn + kMaxKeys, group.channelOfColumn + column);
	--group.columnCount;
	const std::int32_t levelCount = group.levels.count();
	for (std::int32_t i = 0; i < levelCount; ++i)
	{
		CCopy* copy = group.levels[i]->copies[column];
		if (copy->process != nullptr)
		{
			if (i == levelCount - 1)
				removeOutputSource(copy->process);
			copy->process->detach();
		}
		group.levels[i]->copies.removeAt(column);
	}
}

std::int32_t CAudioProcessStack::targetLevels(const CGroup& group) const
{
	if (stackParamValues == nullptr || !stackParamValues->isFormatSet)
		return 1;
	// A negative count gives no levels.
	return std::max(roundToInt32(leadingValue(*stackParamValues, group.group)), 0);
}

void CAudioProcessStack::syncLevels(CGroup& group)
{
	const std::int32_t target = targetLevels(group);
	const std::int32_t current = group.levels.count();
	if (target == current)
		return;
	// The last level is about to change, so its copies stop being output sources before any of
	// them is deleted.
	if (current > 0)
		for (CCopy* copy : group.levels[current - 1]->copies)
			if (copy->process != nullptr)
				removeOutputSource(copy->process);
	if (target < current)
	{
		// Cuts between the last level kept and the first one dropped: from 4 to 2, level 1 is
		// separated from level 2 before resize drops levels 2 and 3.
		if (target > 0)
			for (std::int32_t c = 0; c < group.columnCount; ++c)
				disconnect(group.levels[target - 1]->copies[c]->process, group.levels[target]->copies[c]->process);
		group.levels.resize(target);
	}
	for (std::int32_t i = current; i < target; ++i)
	{
		CLevel* level = group.levels.addNew();
		for (std::int32_t c = 0; c < group.columnCount; ++c)
		{
			CCopy* copy = makeCopy(group, *level, i);
			if (i > 0)
				connect(group.levels[i - 1]->copies[c]->process, copy->process);
		}
	}
	if (target < 1)
		return;
	// While the group had no levels, syncPorts found no copies to link, so the links are made when
	// level 0 appears.
	if (current == 0)
		for (CCopy* copy : group.levels[0]->copies)
			linkLevelZero(group, *copy);
	for (CCopy* copy : group.levels[target - 1]->copies)
		if (copy->process != nullptr)
			addOutputSource(copy->process);
}

// A copy of the definition's own kind at the level's element, under the stack's name.
CAudioProcessStack::CCopy* CAudioProcessStack::makeCopy(CGroup& group, CLevel& level, std::int32_t levelIndex)
{
	// The entry is added even if the build fails, which is only logged; a null process keeps
	// column numbers aligned across levels.
	CCopy* copy = level.copies.addNew();
	CErrorChain::logAndRelease(CAudioProcessDefBase::instantiate(
		definition, copy->process, fullName, context, group.group, levelIndex, bufferCache, true, false));
	return copy;
}

// One link per port record that carries channels of the group, null elsewhere.
void CAudioProcessStack::linkLevelZero(CGroup& group, CCopy& copy)
{
	copy.links.setCount(group.ports.count());
	for (std::int32_t j = 0; j < group.ports.count(); ++j)
	{
		const CPortChannels& record = *group.ports[j];
		copy.links[j] =
			record.keyCount > 0 && copy.process != nullptr ? copy.process->addInputLink(record.number, 0) : nullptr;
	}
}

void CAudioProcessStack::rebuildInputRoutes()
{
	inputRoutes.clear();
	for (const CGroup* group : groups)
	{
		if (group->levels.isEmpty())
			continue;
		for (std::int32_t j = 0; j < group->ports.count(); ++j)
			routeRecord(*group, j);
	}
}

// A plain stack's one link takes all of the record's channels; in a channel stack each channel
// goes to the copy of its own column.
void CAudioProcessStack::routeRecord(const CGroup& group, std::int32_t recordIndex)
{
	const CPortChannels& record = *group.ports[recordIndex];
	const CAudioProcessPort& port = *record.port;
	CAudioChannelFormat entries[kMaxKeys];
	CAudioChannelSource* const* slots[kMaxKeys];
	std::int32_t count = 0;
	for (std::int32_t k = 0; k < record.keyCount; ++k)
	{
		for (std::int32_t c = 0; c < port.channelCount; ++c)
		{
			if (port.channels[c].key != record.keys[k] || port.channels[c].group != group.group)
				continue;
			// The key doubles as the link's packed id, by which process later finds the target
			// channel.
			entries[count] = CAudioChannelFormat{record.keys[k], group.group, inputLatency};
			slots[count++] = &port.slots[c];
			break;
		}
	}
	const CLevel& first = *group.levels[0];
	if (!isChannelStack())
	{
		CAudioProcessLink* link = first.copies.isEmpty() ? nullptr : first.copies[0]->links[recordIndex];
		if (link == nullptr)
			return;
		link->setFormat(entries, count, inputSampleRate);
		for (std::int32_t i = 0; i < count; ++i)
			*inputRoutes.add() = CInputRoute{link, slots[i]};
		return;
	}
	for (std::int32_t i = 0; i < count; ++i)
	{
		// The id is the channel key, which leads to the column whose copy receives this one
		// channel.
		CAudioProcessLink* link = first.copies[group.columnOfChannel[entries[i].id]]->links[recordIndex];
		if (link == nullptr)
			continue;
		link->setFormat(&entries[i], 1, inputSampleRate);
		*inputRoutes.add() = CInputRoute{link, slots[i]};
	}
}

} // namespace zem

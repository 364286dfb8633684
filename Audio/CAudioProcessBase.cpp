/*
 * Moves audio buffers between processes and decides when a process relinks or updates. A producer
 * puts reference-counted buffers into links that belong to the receiver's input ports. The
 * receiver's gatherInputs then takes the frame count, relinks or updates if needed, applies
 * latency delays, combines channels that share a key and forwards pass-through buffers, in that
 * order; releaseBuffers gives the block's buffers back. Connection calls change the links at once,
 * but slots, latency and delay lines follow at the next relink, which a positive linkChanges
 * triggers. Without a relink, updatePending decides whether the parameter update runs.
 */
#include "Audio/CAudioProcessBase.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioBufferMixer.h"
#include "Audio/CAudioLinkDelay.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamBinding.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CNumberRounding.h"
#include "Core/CUnfairLockGuard.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioProcessBase");

namespace {

constexpr std::int32_t kTimerBlock = 32;
// Where a failing filter set-up is reported from.
constexpr std::int32_t kFilterErrorLine = 302;

void logText(const CString& text)
{
	writeLog(text.toNarrow().c_str(), true);
}

// Rounds to the nearest whole sample with halves away from zero, for either sign: 2.5 gives 3, and
// -2.5 gives -floor(3.0) = -3.
std::int32_t rampLengthFor(double sampleRate)
{
	const double samples = sampleRate * CAudioProcessBase::kDelayRampSeconds;
	return static_cast<std::int32_t>(samples < 0 ? -std::floor(0.5 - samples) : std::floor(samples + 0.5));
}

} // namespace

CAudioProcessBase::CAudioProcessBase()
{
	// port0 exists for the whole life of the process: relink skips it when it deletes idle ports.
	// Starting with one change makes the first relink format its pass-throughs.
	port0 = ports.addNew();
	port0->changes = 1;
}

CAudioProcessBase::~CAudioProcessBase()
{
	for (CAudioParamBinding* binding = bindings; binding != nullptr;)
	{
		// Read before removeBinding, after which the binding may no longer be used.
		CAudioParamBinding* next = binding->link;
		binding->param->removeBinding(binding);
		binding = next;
	}
	if (CAudioParamCollector* paramCollector = collector())
		for (const CString* remapName : remapNames)
			paramCollector->releaseRemap(*remapName);
	// Filters go from last to first, the reverse of the order in which createParamFilter added
	// them.
	while (ownedFilters.count() > 0)
		ownedFilters.removeAt(ownedFilters.count() - 1);
	freeTimers();
}

CAudioParamCollector* CAudioProcessBase::collector() const
{
	return context != nullptr ? context->collector : nullptr;
}

const CString& CAudioProcessBase::name() const
{
	return fullName != nullptr ? *fullName : emptyString;
}

// Empties only the latency lines in use; links, formats and parameter bindings stay as they are.
void CAudioProcessBase::reset()
{
	for (CAudioLinkDelay* record : delayLines)
		record->line.reset();
}

// Ports and links -------------------------------------------------------------------------------

CAudioProcessPort* CAudioProcessBase::findInputPort(std::int32_t number) const
{
	for (CAudioProcessPort* port : ports)
		if (port->number == number)
			return port;
	return nullptr;
}

// Creates the port on first use, so callers never get null. A port other than port0 lasts until a
// relink finds it without links and without pass-throughs.
CAudioProcessPort* CAudioProcessBase::getInputPort(std::int32_t number)
{
	if (CAudioProcessPort* port = findInputPort(number))
		return port;
	CAudioProcessPort* port = ports.addNew();
	port->number = number;
	return port;
}

// The new link belongs to the port of this process, the receiver; the sender only keeps a pointer
// to it. The link is given the address of linkChanges, the counter that makes the next
// gatherInputs relink.
CAudioProcessLink* CAudioProcessBase::addInputLink(std::int32_t port, std::int32_t output)
{
	CAudioProcessLink* link = getInputPort(port)->links.addNew();
	link->outputNumber = output;
	link->changeCounter = &linkChanges;
	rebuildInputLinks();
	return link;
}

void CAudioProcessBase::removeInputLink(CAudioProcessLink* link)
{
	for (CAudioProcessPort* port : ports)
	{
		for (int i = 0; i < port->links.count(); ++i)
		{
			if (port->links[i] != link)
				continue;
			port->links.removeAt(i);
			++linkChanges;
			// Rebuilt at once, not at the next relink, so that inputLinks holds no pointer to the
			// removed link in the meantime.
			rebuildInputLinks();
			return;
		}
	}
}

void CAudioProcessBase::rebuildInputLinks()
{
	inputLinks.clear();
	for (CAudioProcessPort* port : ports)
		for (CAudioProcessLink* link : port->links)
			inputLinks.add(link);
}

// Flattens the routes of the ports into link and port pairs, so gatherInputs walks one list per
// block. It has to be called after each change to a port's passThroughs.
void CAudioProcessBase::rebuildPassThroughList()
{
	passThroughList.clear();
	for (CAudioProcessPort* port : ports)
		for (const CAudioProcessPort::CPassThrough& route : port->passThroughs)
			passThroughList.add(CPassThroughEntry{route.link, port});
}

// Routing ---------------------------------------------------------------------------------------

void CAudioProcessBase::connectOutput(CAudioProcessBase* destination, std::int32_t port, std::int32_t output)
{
	// The limit applies only to a process with its own outputs, because only that case stores a
	// link in outputLinks, which has kMaxRoutes entries.
	if (hasOwnOutputs && outputRoutes.count() >= kMaxRoutes)
	{
		logText(CString("Output route from '") + name() + "' to '" + destination->name() + "' refused: a process feeds at most "
			+ CString::fromInt(kMaxRoutes).c_str() + " routes.");
		return;
	}
	// The route is recorded in all three cases below, even when others carry the signal:
	// addOutputSource and removeOutputSource replay this list when the set of sources changes.
	outputRoutes.add(CAudioOutputRoute{destination, port, output});
	if (hasOwnOutputs)
	{
		CAudioProcessLink* link = destination->addInputLink(port, output);
		// outputLinks runs parallel to outputRoutes: the link of route i is at index i.
		// handOutBuffer and updateOutputLinks rely on this.
		outputLinks[outputRoutes.count() - 1] = link;
		link->setFormat(outputFormat, outputChannelCount, outputSampleRate);
	}
	else if (outputSources.isEmpty())
		addPassThrough(0, destination, port);
	else
		for (CAudioProcessBase* source : outputSources)
			source->connectOutput(destination, port, output);
}

// Undoes connectOutput along the same three branches. An unknown route is ignored, and of several
// identical routes only the first is removed. The branch taken must match the one used to connect,
// which holds because addOutputSource and removeOutputSource convert the routes when the first
// source arrives or the last one leaves.
void CAudioProcessBase::disconnectOutput(CAudioProcessBase* destination, std::int32_t port, std::int32_t output)
{
	int index = 0;
	while (index < outputRoutes.count()
		&& !(outputRoutes[index].destination == destination && outputRoutes[index].port == port
			&& outputRoutes[index].output == output))
		++index;
	if (index == outputRoutes.count())
		return;
	outputRoutes.removeAt(index);
	if (hasOwnOutputs)
	{
		destination->removeInputLink(outputLinks[index]);
		// Closes the gap to keep the links parallel to the routes. With three routes and index 1
		// removed, link 2 moves to position 1 and the freed last entry becomes null.
		std::copy(outputLinks + index + 1, outputLinks + kMaxRoutes, outputLinks + index);
		outputLinks[kMaxRoutes - 1] = nullptr;
	}
	else if (outputSources.isEmpty())
		removePassThrough(0, destination, port);
	else
		for (CAudioProcessBase* source : outputSources)
			source->disconnectOutput(destination, port, output);
}

// Forwards the channels of an input port straight to a destination. The destination's link takes
// its format from this port's current channels; later changes reach it through
// reformatPassThroughs during a relink.
void CAudioProcessBase::addPassThrough(std::int32_t portNumber, CAudioProcessBase* destination, std::int32_t destinationPort)
{
	CAudioProcessPort* port = getInputPort(portNumber);
	CAudioProcessLink* link = destination->addInputLink(destinationPort, 0);
	port->passThroughs.add(CAudioProcessPort::CPassThrough{destination, destinationPort, link});
	link->setFormat(port->channels, port->channelCount, inputSampleRate);
	rebuildPassThroughList();
}

void CAudioProcessBase::removePassThrough(
	std::int32_t portNumber, CAudioProcessBase* destination, std::int32_t destinationPort)
{
	CAudioProcessPort* port = findInputPort(portNumber);
	if (port == nullptr)
		return;
	for (int i = 0; i < port->passThroughs.count(); ++i)
	{
		const CAudioProcessPort::CPassThrough route = port->passThroughs[i];
		if (route.destination != destination || route.port != destinationPort)
			continue;
		destination->removeInputLink(route.link);
		port->passThroughs.removeAt(i);
		// The next relink deletes a port that feeds nothing and is fed by nothing.
		if (portNumber != 0 && port->links.isEmpty() && port->passThroughs.isEmpty())
			++linkChanges;
		rebuildPassThroughList();
		return;
	}
}

// With its first source, a container without own outputs stops forwarding its input: the
// pass-throughs of its routes are removed before the child is connected to the same destinations.
// Later sources are simply added beside the earlier ones.
void CAudioProcessBase::addOutputSource(CAudioProcessBase* child)
{
	const bool isFirst = outputSources.isEmpty();
	outputSources.add(child);
	if (isFirst && !hasOwnOutputs)
		for (const CAudioOutputRoute& route : outputRoutes)
			removePassThrough(0, route.destination, route.port);
	for (const CAudioOutputRoute& route : outputRoutes)
		child->connectOutput(route.destination, route.port, route.output);
}

// Mirror of addOutputSource: when the last source leaves, the routes fall back to passing port 0
// through, so the destinations stay connected. A child that is not a source is ignored.
void CAudioProcessBase::removeOutputSource(CAudioProcessBase* child)
{
	int index = 0;
	while (index < outputSources.count() && outputSources[index] != child)
		++index;
	if (index == outputSources.count())
		return;
	for (const CAudioOutputRoute& route : outputRoutes)
		child->disconnectOutput(route.destination, route.port, route.output);
	outputSources.removeAt(index);
	if (outputSources.isEmpty() && !hasOwnOutputs)
		for (const CAudioOutputRoute& route : outputRoutes)
			addPassThrough(0, route.destination, route.port);
}

// Cuts everything this process feeds; the links that feed it stay, since they are removed from the
// sending side.
void CAudioProcessBase::detach()
{
	// Has to run before outputSources is cleared: without own outputs, disconnectOutput reaches
	// the destinations through those sources. Each pass removes one route, so the loop ends.
	while (!outputRoutes.isEmpty())
	{
		const CAudioOutputRoute route = outputRoutes.last();
		disconnectOutput(route.destination, route.port, route.output);
	}
	outputSources.clear();
	// The loop above removed the port 0 pass-throughs that came from routes; this one drops those
	// that remain on the ports.
	for (CAudioProcessPort* port : ports)
	{
		for (const CAudioProcessPort::CPassThrough& route : port->passThroughs)
			route.destination->removeInputLink(route.link);
		port->passThroughs.clear();
	}
	rebuildPassThroughList();
}

void CAudioProcessBase::updateOutputLinks()
{
	if (!hasOwnOutputs)
		return;
	for (int i = 0; i < outputRoutes.count(); ++i)
		outputLinks[i]->setFormat(outputFormat, outputChannelCount, outputSampleRate);
}

// Per block ------------------------------------------------------------------------------------

void CAudioProcessBase::gatherInputs()
{
	// The block length comes from the first input link; without links the previous value is kept.
	// It is set first because timers, delays and mixing below all use it.
	if (!inputLinks.isEmpty())
		blockFrames = inputLinks[0]->frames;
	// relink clears linkChanges and returns false when nothing that update depends on has changed.
	// In that case control falls to the updatePending test, so a waiting parameter change is still
	// handled in this block.
	if (linkChanges > 0 && relink())
	{
		relinked = true;
		masksDirty = true;
		runUpdate();
	}
	else if (updatePending != 0)
		runUpdate();

	// Delays come before combining, so that sources of different latency are aligned when they are
	// mixed.
	for (CAudioLinkDelay* record : delayLines)
		processDelay(*record);

	// relinkPort appends sources to combineSources but puts port channels at the head of
	// combineList, so the list runs backwards against the array. If the first channel has 2
	// sources and the second 3, end starts at 5; the second channel comes first and takes entries
	// 2 to 4, then the first takes 0 and 1.
	std::int32_t end = combineSources.count();
	for (CAudioChannelSource* portChannel = combineList; portChannel != nullptr; portChannel = portChannel->next)
	{
		end -= portChannel->aux;
		combine(*portChannel, combineSources.items() + end);
	}

	for (const CPassThroughEntry& entry : passThroughList)
	{
		for (std::int32_t i = 0; i < entry.port->channelCount; ++i)
		{
			double* buffer = entry.port->slots[i]->buffer;
			CAudioChannelSource* target = entry.link->channelFor(entry.port->slots[i]->key);
			if (target == nullptr || buffer == nullptr)
				continue;
			// The buffer is shared, not copied: the extra reference belongs to the destination's
			// link, which gives it back in its own releaseBuffers.
			++CAudioBufferCache::header(buffer)->referenceCount;
			target->buffer = buffer;
		}
		entry.link->frames = blockFrames;
	}
}

// Takes over the caller's one reference to the buffer. Without routes it is released at once.
void CAudioProcessBase::handOutBuffer(std::int32_t key, double* buffer, std::int32_t frames)
{
	const int routes = outputRoutes.count();
	if (routes == 0)
	{
		CAudioBufferCache::release(buffer);
		return;
	}
	// One reference per route: with 3 routes, a buffer that arrives with a count of 1 leaves this
	// line with 3. A route whose link lacks the channel gives its share back in the loop.
	CAudioBufferCache::header(buffer)->referenceCount += routes - 1;
	for (int r = 0; r < routes; ++r)
	{
		CAudioProcessLink* link = outputLinks[r];
		CAudioChannelSource* channel = link != nullptr ? link->channelFor(key) : nullptr;
		if (channel == nullptr)
		{
			CAudioBufferCache::release(buffer);
			continue;
		}
		// Gives back a buffer still lying in the channel, for instance when the same key is
		// delivered twice before the receiver releases its inputs.
		CAudioBufferCache::release(channel->buffer);
		channel->buffer = buffer;
		link->frames = frames;
	}
}

// Pointers are cleared as they are released: a channel whose source did not run in the next
// block must not give its old buffer back a second time.
void CAudioProcessBase::releaseBuffers()
{
	for (CAudioChannelSource* portChannel = combineList; portChannel != nullptr; portChannel = portChannel->next)
	{
		CAudioBufferCache::release(portChannel->buffer);
		portChannel->buffer = nullptr;
	}
	for (CAudioProcessLink* link : inputLinks)
	{
		for (std::int32_t i = 0; i < link->channelCount; ++i)
		{
			CAudioBufferCache::release(link->channels[i].buffer);
			link->channels[i].buffer = nullptr;
		}
	}
}

void CAudioProcessBase::deliverOutput(std::int32_t id, double* buffer)
{
	if (buffer != nullptr)
		handOutBuffer(id, buffer, blockFrames);
}

// The sources (in reverse source order) fold four at a time into the port channel's buffer.
void CAudioProcessBase::combine(CAudioChannelSource& portChannel, CAudioChannelSource* const* sources)
{
	const std::int32_t mode = definition != nullptr ? definition->inputComboMode : CAudioProcessDefBase::kComboSum;
	CAudioBufferMixer mixer(bufferCache, blockFrames,
		mode == CAudioProcessDefBase::kComboMaximum ? CAudioBufferMixer::Rule::Maximum : CAudioBufferMixer::Rule::Sum);
	// A source that did not run this block has no buffer: the others still combine.
	std::int32_t present = 0;
	for (std::int32_t i = portChannel.aux - 1; i >= 0; --i)
		if (sources[i]->buffer != nullptr)
		{
			mixer.add(sources[i]->buffer);
			++present;
		}
	if (present == 0)
	{
		portChannel.buffer = nullptr;
		return;
	}
	// The average divides by the number of linked sources, not by those present: with 4 linked and
	// 3 delivering, the factor is still 0.25, so the level of the others does not jump when one
	// pauses.
	portChannel.buffer = mode == CAudioProcessDefBase::kComboAverage ? mixer.finishScaled(1.0 / portChannel.aux) : mixer.finish();
}

void CAudioProcessBase::processDelay(CAudioLinkDelay& record)
{
	double* buffer = record.channel->buffer;
	if (buffer == nullptr)
		return;
	// With a single reference nobody else reads the buffer, so it can be delayed in place without
	// taking another one.
	if (CAudioBufferCache::header(buffer)->referenceCount == 1)
	{
		record.line.process(buffer, buffer, blockFrames);
		return;
	}
	// Another link shares the buffer: it must not change under it.
	auto* delayed = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(blockFrames) * sizeof(double)));
	record.line.process(buffer, delayed, blockFrames);
	// Drops only this link's share; the other holders keep the undelayed samples.
	CAudioBufferCache::release(buffer);
	record.channel->buffer = delayed;
}

// Relinking -------------------------------------------------------------------------------------

bool CAudioProcessBase::relink()
{
	linkChanges = 0;
	const double oldRate = inputSampleRate;
	const std::int32_t oldLatency = inputLatency;
	inputLatency = 0;
	combineList = nullptr;
	combineSources.clear();
	bool isChanged = false;
	// Walks backwards so that removeAt does not shift ports still to be visited.
	for (int i = ports.count() - 1; i >= 0; --i)
	{
		CAudioProcessPort* port = ports[i];
		if (port != port0 && port->links.isEmpty() && port->passThroughs.isEmpty())
		{
			ports.removeAt(i);
			isChanged = true;
		}
	}
	// Shared across the ports, so the sample rate comes from the very first link of the process.
	// With no links at all, the old rate stays.
	bool isFirstLink = true;
	for (CAudioProcessPort* port : ports)
		isChanged |= relinkPort(*port, isFirstLink);

	const bool isFormatChanged = inputLatency != oldLatency || inputSampleRate != oldRate;
	bool isReformatted = false;
	for (CAudioProcessPort* port : ports)
	{
		// After the delay lines all inputs are equally late, so each port channel reports the
		// common latency, which pass-throughs then hand on to their destinations.
		for (std::int32_t i = 0; i < port->channelCount; ++i)
			port->channels[i].latency = inputLatency;
		// A new latency or rate concerns the pass-throughs of every port; otherwise only ports
		// whose own channels changed are formatted again.
		if (!isFormatChanged && port->changes <= 0)
			continue;
		port->changes = 0;
		reformatPassThroughs(*port);
		isReformatted = true;
	}
	if (isReformatted)
		rebuildPassThroughList();
	rebuildInputLinks();
	// Runs after inputLatency is final and inputLinks is rebuilt, since it measures each link
	// channel against that latency.
	updateDelayLines(inputSampleRate != oldRate);
	const bool isForced = m_isRelinkForced;
	m_isRelinkForced = false;
	return isChanged || isFormatChanged || isForced;
}

// Packs the channels of the port's links into slots in ascending key order: keys 0 and 3 fill
// slots 0 and 1. Only channels whose aux equals the link's output number take part. A second
// source for a known key changes the combine list but is not reported as a change.
bool CAudioProcessBase::relinkPort(CAudioProcessPort& port, bool& isFirstLink)
{
	for (CAudioProcessLink* link : port.links)
	{
		if (isFirstLink)
			inputSampleRate = link->sampleRate;
		isFirstLink = false;
		for (std::int32_t c = 0; c < link->channelCount; ++c)
			if (link->channels[c].aux == link->outputNumber)
				inputLatency = std::max(inputLatency, link->channels[c].latency);
	}
	bool isChanged = false;
	std::int32_t slot = 0;
	for (std::int32_t key = 0; key < CAudioProcessPort::kMaxChannels; ++key)
	{
		CAudioChannelSource* first = nullptr;
		std::int32_t count = 0;
		const std::int32_t sourcesStart = combineSources.count();
		for (CAudioProcessLink* link : port.links)
		{
			for (std::int32_t c = 0; c < link->channelCount; ++c)
			{
				CAudioChannelSource& channel = link->channels[c];
				if (channel.aux != link->outputNumber || channel.key != key)
					continue;
				if (count++ == 0)
					first = &channel;
				combineSources.add(&channel);
			}
		}
		if (count == 0)
			continue;
		// The port's own channel is filled in even when the slot will point elsewhere, because it
		// serves as the format for pass-throughs and as the comparison for the next relink. Here
		// aux is the number of sources, while in a link channel it is the output number.
		CAudioChannelSource& portChannel = port.channels[slot];
		if (portChannel.key != key || portChannel.group != first->group)
		{
			++port.changes;
			isChanged = true;
		}
		portChannel.key = key;
		portChannel.group = first->group;
		portChannel.aux = count;
		// A lone source needs no mixing: its entry is taken back from combineSources and the slot
		// points directly at the link's channel, so its buffer is used without a copy.
		if (count == 1)
		{
			combineSources.setCount(sourcesStart);
			port.slots[slot] = first;
		}
		else
		{
			portChannel.next = combineList;
			combineList = &portChannel;
			port.slots[slot] = &portChannel;
		}
		++slot;
	}
	if (slot != port.channelCount)
	{
		// Clears the unused tail, so that a key left from an earlier layout cannot match when that
		// slot is filled again.
		for (std::int32_t i = slot; i < CAudioProcessPort::kMaxChannels; ++i)
		{
			port.channels[i].key = -1;
			port.slots[i] = nullptr;
		}
		++port.changes;
		isChanged = true;
	}
	port.channelCount = slot;
	return isChanged;
}

void CAudioProcessBase::reformatPassThroughs(CAudioProcessPort& port)
{
	for (const CAudioProcessPort::CPassThrough& route : port.passThroughs)
		route.link->setFormat(port.channels, port.channelCount, inputSampleRate);
}

// Every used link channel below inputLatency gets a line of the difference. Records follow the
// link's delayed channels in order, each keeping the line of its channel key: the samples in
// flight belong to the channel, whichever group it joins (a routing change moves a channel to
// another group while its signal goes on; emptying the line would drop the latency's length of
// it). A new sample rate makes them anew.
void CAudioProcessBase::updateDelayLines(bool recreate)
{
	delayLines.clear();
	const std::int32_t rampLength = rampLengthFor(inputSampleRate);
	const bool isCompInput = definition != nullptr && definition->isCompInput;
	for (CAudioProcessLink* link : inputLinks)
	{
		std::int32_t used = 0;
		for (std::int32_t c = 0; c < link->channelCount; ++c)
		{
			CAudioChannelSource& channel = link->channels[c];
			if (channel.aux != link->outputNumber || channel.latency == inputLatency)
				continue;
			if (used == link->delays.count())
				link->delays.add(nullptr);
			// Example: a link had records for keys 1 and 2 and now only key 2 needs delay. The
			// record of key 2 is swapped to position 0 and keeps its samples, while that of key 1
			// moves to position 1 and is cut off by truncateDelays(1).
			bringRecordOfKey(*link, used, channel.key);
			CAudioLinkDelay*& record = link->delays[used++];
			if (record == nullptr || recreate)
			{
				zemDelete(record);
				record = zemNew<CAudioLinkDelay>();
				record->line.configure(bufferCache, kDelayPageSize, rampLength, isCompInput, rampLength);
			}
			else if (record->key != channel.key)
				record->line.reset();
			record->key = channel.key;
			record->group = channel.group;
			record->channel = &channel;
			record->line.setTap(record->line.tap1, inputLatency - channel.latency, 0.5);
			delayLines.add(record);
		}
		link->truncateDelays(used);
	}
}

// Searches from position at onwards, so records already given to earlier channels are not moved.
// If no record has the key, the order stays and the caller resets whatever record is at that
// position, or creates one.
void CAudioProcessBase::bringRecordOfKey(CAudioProcessLink& link, std::int32_t at, std::int32_t key)
{
	for (std::int32_t i = at; i < link.delays.count(); ++i)
	{
		if (link.delays[i] == nullptr || link.delays[i]->key != key)
			continue;
		std::swap(link.delays[at], link.delays[i]);
		return;
	}
}

// Makes the next gatherInputs run a full update even if no format differs. Both lines are needed:
// the counter gets relink called, and the flag makes it return true.
void CAudioProcessBase::requestRelink()
{
	m_isRelinkForced = true;
	++linkChanges;
}

// Sets or clears the hold on the process's bindings under the lock of their pool. One lock is
// enough, as bindFound takes them all from the same collector. On release, the next update sees
// all masks full, so it reads every parameter again whatever happened during the hold.
void CAudioProcessBase::holdParamMarks(bool isHeld)
{
	if (bindings != nullptr)
	{
		CUnfairLockGuard guard(bindings->param->collector->bindingPool().lock);
		for (CAudioParamBinding* binding = bindings; binding != nullptr; binding = binding->link)
			binding->isHeld = isHeld;
	}
	if (isHeld)
		return;
	masksDirty = true;
	updatePending = 1;
}

// Parameters -----------------------------------------------------------------------------------

void CAudioProcessBase::runUpdate()
{
	if (masksDirty)
	{
		if (relinked)
			noteChangesOfRelink();
		for (CAudioParamBinding* binding = bindings; binding != nullptr; binding = binding->link)
			*binding->changeMask = ~0u;
		for (std::uint32_t* mask : unboundMasks)
			*mask = ~0u;
	}
	tickTimers();
	update();
	if (masksDirty)
	{
		// Unbound masks have no parameter to set them, so they need clearing only after an update
		// that filled them.
		masksDirty = false;
		for (std::uint32_t* mask : unboundMasks)
			*mask = 0;
	}
	for (CAudioParamBinding* binding = bindings; binding != nullptr; binding = binding->link)
		*binding->changeMask = 0;
	relinked = false;
	// A running timer keeps the update pending, because timers are counted down only here.
	updatePending = timers != nullptr ? 1 : 0;
}

// Binds to a live parameter only if its full name is remapped or its definition is global;
// otherwise the reader gets fixed values from leaveUnbound.
void CAudioProcessBase::bindParam(const CAudioParamAllocDef& alloc, const CAudioParamStorage** valueOut, std::uint32_t* maskOut)
{
	const CString paramName = name() + "." + *alloc.paramName;
	CAudioParamCollector* paramCollector = collector();
	const CObject* paramDef = definition != nullptr ? definition->findChild(*alloc.paramName) : nullptr;
	const auto* description = dynamic_cast<const CAudioParamDef*>(paramDef);
	if (paramCollector != nullptr
		&& (paramCollector->isRemapped(paramName) || (description != nullptr && description->getInfo().isGlobal)))
		bindFound(paramName, valueOut, maskOut, alloc.useAllGroups, alloc.useAllElements);
	else
		leaveUnbound(description, valueOut, maskOut);
}

// Without a definition, or for an index it does not list, the outputs are left untouched, so the
// caller must have initialised them.
void CAudioProcessBase::bindParamByIndex(std::int32_t index, const CAudioParamStorage** valueOut, std::uint32_t* maskOut)
{
	if (definition == nullptr)
		return;
	if (CAudioParamAllocDef* const* alloc = definition->allocsByIndex.findValue(index))
		bindParam(**alloc, valueOut, maskOut);
}

void CAudioProcessBase::bindParamByName(
	const CString& paramName, const CAudioParamStorage** valueOut, std::uint32_t* maskOut, bool allGroups, bool allElements)
{
	// bindFound puts the new binding at the head of the list, which is why the check below looks
	// at the first one. An undefined parameter is logged but stays bound.
	bindFound(paramName, valueOut, maskOut, allGroups, allElements);
	if (bindings != nullptr && bindings->param->getInfo() == nullptr)
		logText(CString("Parameter '") + paramName + "' bound by '" + name() + "' is not defined.");
}

void CAudioProcessBase::bindFound(
	const CString& paramName, const CAudioParamStorage** valueOut, std::uint32_t* maskOut, bool allGroups, bool allElements)
{
	CAudioParamCollector* paramCollector = collector();
	if (paramCollector == nullptr)
	{
		leaveUnbound(nullptr, valueOut, maskOut);
		return;
	}
	CAudioParam* param = paramCollector->getRemappedParam(paramName);
	const bool isHeld = context != nullptr && context->isBuiltAside;
	// A group or element of -1 stands for all of them. The binding also gets the address of
	// updatePending, the flag that makes gatherInputs run the update.
	CAudioParamBinding* binding = param->addBinding(
		valueOut, &updatePending, maskOut, allGroups ? -1 : group, allElements ? -1 : element, isHeld);
	binding->link = bindings;
	bindings = binding;
}

// Readers of an unbound parameter see its definition's defaults, or the empty storage (no
// format: they use their own defaults); the mask is all bits only in the update after a relink.
void CAudioProcessBase::leaveUnbound(const CObject* paramDef, const CAudioParamStorage** valueOut, std::uint32_t* maskOut)
{
	unboundMasks.add(maskOut);
	const auto* description = dynamic_cast<const CAudioParamDef*>(paramDef);
	*valueOut = description != nullptr ? &description->getInfo().defValues : &CAudioParamStorage::emptyStorage();
}

// Resolves the filter's relative source and destination names against this process's name plus the
// prefix. The filter is attached and owned only after init succeeds; on failure it is deleted here
// and the error is returned with the process's name added.
CErrorChain* CAudioProcessBase::createParamFilter(const CAudioParamFilterDef& filterDef, const CString& prefix)
{
	CAudioParamFilter* filter = filterDef.createFilter();
	const CString base = name() + prefix;
	CStringList sources;
	CStringList destinations;
	for (const CString* source : filterDef.getSrcNames())
		sources.add(CAudioProcessDefBaseInit::resolveParamName(*source, base));
	for (const CString* destination : filterDef.getDstNames())
		destinations.add(CAudioProcessDefBaseInit::resolveParamName(*destination, base));
	if (CErrorChain* error = filter->init(const_cast<CAudioParamFilterDef*>(&filterDef), collector(), sources, destinations))
	{
		zemDelete(filter);
		return CErrorChain::passUp(error, ZEM_SOURCE_PATH, kFilterErrorLine, name());
	}
	filter->attach();
	ownedFilters.addOwned(filter);
	return nullptr;
}

// Timers ---------------------------------------------------------------------------------------

void CAudioProcessBase::addTimer(double seconds, bool* flag)
{
	if (m_freeTimers == nullptr)
	{
		auto* block = static_cast<CProcessTimer*>(CZemMemAllocator::allocate(sizeof(CProcessTimer) * kTimerBlock));
		m_timerBlocks.add(block);
		for (std::int32_t i = 0; i < kTimerBlock; ++i)
		{
			new (block + i) CProcessTimer{};
			block[i].next = m_freeTimers;
			m_freeTimers = block + i;
		}
	}
	CProcessTimer* timer = m_freeTimers;
	m_freeTimers = timer->next;
	timer->secondsLeft = seconds;
	timer->flag = flag;
	timer->next = timers;
	timers = timer;
	updatePending = 1;
}

// A timer fires on the first tick that finds its time used up. With 512 frames at 48000 Hz a block
// lasts about 10.7 ms, so 20 ms falls to 9.3, then to -1.3, and the third tick raises the flag.
// Without a valid sample rate the time stands still. Walking by the address of the link lets a
// fired timer be unhooked without tracking its predecessor.
void CAudioProcessBase::tickTimers()
{
	const double blockSeconds = inputSampleRate > 0.0 ? blockFrames / inputSampleRate : 0.0;
	for (CProcessTimer** link = &timers; *link != nullptr;)
	{
		CProcessTimer* timer = *link;
		if (timer->secondsLeft > 0.0)
		{
			timer->secondsLeft -= blockSeconds;
			link = &timer->next;
			continue;
		}
		*timer->flag = true;
		*link = timer->next;
		timer->next = m_freeTimers;
		m_freeTimers = timer;
	}
}

// Returns running timers to the free list without raising their flags.
void CAudioProcessBase::cancelTimers()
{
	while (timers != nullptr)
	{
		CProcessTimer* timer = timers;
		timers = timer->next;
		timer->next = m_freeTimers;
		m_freeTimers = timer;
	}
	updatePending = 0;
}

// Frees whole blocks, so both lists are emptied too: their entries point into that memory.
void CAudioProcessBase::freeTimers()
{
	for (CProcessTimer* block : m_timerBlocks)
		CZemMemAllocator::free(block);
	m_timerBlocks.clear();
	timers = nullptr;
	m_freeTimers = nullptr;
}

} // namespace zem

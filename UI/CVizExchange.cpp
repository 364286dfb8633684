/*
 * Requests visualisation data at a measured rate and hands the packets of each answer to the
 * listeners registered for their stream. Setting the frame rate creates the timer, whose ticks
 * count idle time, adapt the rate and send the request. An answer first releases queued packets
 * that have come due, then delivers or queues its own. The registrations in the stream map are
 * shared by delivery, timeouts and shutdown. Listeners can be added only after init has made this
 * object the client's processor.
 */
#include "UI/CVizExchange.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioVizData.h"
#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/CNumberRounding.h"
#include "Core/CZemMemAllocator.h"
#include "Platform/CLoopClock.h"
#include "Platform/CMainLoop.h"
#include "Platform/CPlatformSystem.h"
#include "UI/CVizListener.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/CVizExchange");

namespace {

constexpr double kMinFrameRate = 1.0;
constexpr double kMaxFrameRate = 144.0;
constexpr double kDefaultTimeout = 0.5;

} // namespace

CVizExchange::CPendingPacket::~CPendingPacket()
{
	// A queued entry owns its packet, so code that removes an entry must not release the packet as
	// well.
	CAudioVizData::release(packet);
}

CVizExchange::CVizExchange() : lastTickTime(nowNs())
{
}

CVizExchange::~CVizExchange() = default;

std::int64_t CVizExchange::nowNs() const
{
	// Through the main loop's clock, which tests replace; without a loop the raw clock.
	if (CMainLoop* loop = CMainLoop::main())
		return loop->clock().nowNs();
	return CPlatformSystem::rawMonotonicNs();
}

CErrorChain* CVizExchange::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	fps = std::max(getAttrDouble("fps"), kMinFrameRate);
	// Measuring starts from the nominal rate: 30 fps gives a request rate of 30 and both intervals
	// 1/30 s.
	requestRate = fps;
	tickInterval = tickIntervalSmooth = 1.0 / fps;
	interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	interfaceClient.setRequired(true);
	isActive = true;
	if (CAudioInterfaceClient* target = client())
	{
		target->setVizProcessor(this);
		isProcessor = true;
		target->requestExportSlotNames();
	}
	return nullptr;
}

CErrorChain* CVizExchange::deinit()
{
	if (CAudioInterfaceClient* target = isProcessor ? interfaceClient.get() : nullptr)
	{
		target->setVizProcessor(nullptr);
		for (auto& stream : streams)
			for (auto& registration : stream.value)
				target->unlistenViz(registration.value.vizListenerId);
	}
	// The registrations stay in the map. With this false, a later removeListener just erases its
	// entry instead of unlistening the same id twice, and addListener does nothing.
	isProcessor = false;
	interfaceClient.reset();
	return ZEM_PASS_UP_OBJ(CObject::deinit(), getFullName());
}

CAudioInterfaceClient* CVizExchange::client()
{
	// The target logs a missing client; once is enough for a hub that then does nothing.
	if (isClientMissingLogged)
		return interfaceClient.get();
	CAudioInterfaceClient* target = interfaceClient.getChecked();
	if (target == nullptr)
	{
		isClientMissingLogged = true;
		interfaceClient.setRequired(false);
	}
	return target;
}

CErrorChain* CVizExchange::attrFps(CAttrValue& value)
{
	fps = std::max(value.getDouble(), kMinFrameRate);
	double timeout = getAttrDouble("inactive-timeout");
	// Written as a negation so that NaN also takes the default. At 30 fps the default 0.5 s gives
	// 15 ticks.
	if (!(timeout >= 0.01))
		timeout = kDefaultTimeout;
	timeoutTicks = static_cast<std::int32_t>(std::ceil(timeout * fps));
	if (timer != nullptr)
		return ZEM_PASS_UP_OBJ(timer->setAttrDouble(CString("fps"), fps, true), getFullName());
	CAttrMap attrs;
	attrs.findOrInsertCStr("fps")->value.setDouble(fps);
	attrs.findOrInsertCStr("order-asc")->value.setInt(-1000);
	CObject* created = nullptr;
	if (CErrorChain* error = createChild(created, getAttrString("timer-tag"), CString("timer"), false, nullptr, &attrs))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	timer = created;
	// Restarted here so that the first measured interval begins at the timer's creation, not at
	// this object's construction.
	lastTickTime = nowNs();
	listenObject(timer->getFullName(), CString("tick"), CString("on-timer"));
	return nullptr;
}

CErrorChain* CVizExchange::onTimer()
{
	// While stopped, idle counts stand still, but rate adaption and requests go on.
	if (isActive)
		tellTimeouts(true);
	adaptRequestRate();
	std::int32_t rate = roundToInt32(requestRate);
	// Keeps the requested rate at 1 or more, even if rounding gave 0.
	if (rate < 2)
		rate = 1;
	if (isProcessor)
		if (CAudioInterfaceClient* target = client())
			target->requestVizData(rate);
	return nullptr;
}

// Follows the rate at which ticks really come: two smoothing stages on the tick interval, then
// the request rate moves towards the measured one, faster the further away it is.
void CVizExchange::adaptRequestRate()
{
	const double current = requestRate;
	const std::int64_t now = nowNs();
	const double dt = static_cast<double>(now - lastTickTime) * 1e-9;
	lastTickTime = now;
	const double squashed = std::tanh(current / 60.0);
	// The smoothing factor falls as the rate rises, from 0.35 near zero towards 0.05; at 60 it is
	// about 0.18. Fast ticks are thus averaged over more samples.
	const double k = 0.35 - 0.3 * squashed * squashed;
	// At 30 fps (k about 0.286) one tick of 0.1 s lifts the first stage by 0.019 s and the second
	// by only 0.0055 s. The measured rate drops to about 25.8 and the request rate to about 29.4.
	tickInterval += k * (dt - tickInterval);
	tickIntervalSmooth += k * (tickInterval - tickIntervalSmooth);
	// The tiny addend prevents a division by zero when ticks share a timestamp.
	const double measured = std::clamp(1.0 / (tickIntervalSmooth + 1e-15), kMinFrameRate, kMaxFrameRate);
	const double d = measured - current;
	// The bracket is about 0.14 for a difference of 1 and 0.99 for 20. The whole factor stays
	// below 1, so a step cannot overshoot the measured rate.
	requestRate = current + k * d * (0.02 + 0.98 * std::tanh(std::abs(d) * 0.125));
}

void CVizExchange::onStartViz()
{
	isActive = true;
}

void CVizExchange::onStopViz()
{
	isActive = false;
}

void CVizExchange::onClearClient()
{
	dropPendingPackets();
	tellTimeouts(false);
}

void CVizExchange::dropPendingPackets()
{
	pendingPackets.clear();
}

std::int32_t CVizExchange::pendingPacketCount() const
{
	std::int32_t count = 0;
	for (const auto& node : pendingPackets)
		count += node.value.count();
	return count;
}

CErrorChain* CVizExchange::onVizData(CInputStream& stream)
{
	double time = 0.0;
	if (CErrorChain* error = stream.read(&time, 8))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The audio side's clock starts again from 0 when its instance is reset: packets stamped on
	// the old timeline would wait for the new clock to reach them and then show stale frames.
	if (hasVizTime && time < lastVizTime)
		dropPendingPackets();
	lastVizTime = time;
	hasVizTime = true;
	// Must precede reading the new records, so that older queued data reaches listeners first.
	releaseDuePackets(time);
	return ZEM_PASS_UP_OBJ(readStreamRecords(stream, time), getFullName());
}

void CVizExchange::releaseDuePackets(double time)
{
	while (!pendingPackets.isEmpty() && pendingPackets.first()->key <= time)
	{
		auto* due = pendingPackets.first();
		for (CPendingPacket* pending : due->value)
			dispatch(pending->name, pending->packet);
		pendingPackets.erase(due);
	}
}

CErrorChain* CVizExchange::readStreamRecords(CInputStream& stream, double time)
{
	for (;;)
	{
		std::int32_t count = 0;
		if (CErrorChain* error = stream.read(&count, 4))
			return ZEM_PASS_UP(error);
		// A zero count ends the answer; otherwise a stream name and that many packets follow.
		if (count == 0)
			return nullptr;
		CString name;
		if (CErrorChain* error = stream.readString(name))
			return ZEM_PASS_UP(error);
		for (std::int32_t i = 0; i < count; ++i)
		{
			CAudioVizData* packet = nullptr;
			if (CErrorChain* error = readVizDataPacket(stream, packet))
				return ZEM_PASS_UP(error);
			if (packet == nullptr)
				continue;
			// In an answer stamped 2.00, a packet stamped 2.00 is delivered and released at once,
			// while one stamped 2.03 waits for an answer at 2.03 or later.
			if (time >= packet->time)
			{
				dispatch(name, packet);
				CAudioVizData::release(packet);
				continue;
			}
			CPendingPacket* pending = pendingPackets.findOrInsert(packet->time)->value.addNew();
			pending->name = name;
			pending->packet = packet;
		}
	}
}

void CVizExchange::dispatch(const CString& name, CAudioVizData* packet)
{
	CStream* registrations = streams.findValue(name);
	if (registrations == nullptr)
		return;
	const std::int32_t sourceIndex = packet->channel;
	// Gathered first because a listener may add or remove registrations when told, which would
	// change the map during the loop. Each is looked up again before its call.
	CArray<CVizListener*> told;
	for (auto& node : *registrations)
	{
		CRegistration& registration = node.value;
		if (registration.exportSlot != packet->slot)
			continue;
		// The group does not filter exported data.
		if (registration.group != -1 && registration.group != packet->group && packet->slot < 0)
			continue;
		// -1 on either side matches: a registration for source 2 hears channels 2 and -1, but not
		// 3.
		if (registration.sourceIndex != -1 && registration.sourceIndex != sourceIndex && sourceIndex != -1)
			continue;
		// Data restarts the idle count and makes the next timeout reportable again.
		registration.idleTicks = 0;
		registration.isTimedOut = false;
		told.add(node.key);
	}
	for (CVizListener* listener : told)
		if (isRegistered(listener, name))
			listener->onVizData(name, packet);
}

bool CVizExchange::isRegistered(CVizListener* listener, const CString& name) const
{
	const CStream* registrations = streams.findValue(name);
	return registrations != nullptr && registrations->contains(listener);
}

// Listeners may remove themselves when told: they are gathered first and told while registered.
void CVizExchange::tellTimeouts(bool onlyIdle)
{
	CArray<CVizListener*> listeners;
	// Addresses of the map's own keys, used later only for comparison, since a key may be gone by
	// then.
	CArray<const CString*> names;
	for (auto& stream : streams)
		for (auto& node : stream.value)
		{
			CRegistration& registration = node.value;
			// The count stops at the limit: with 15, fifteen quiet ticks raise it and the
			// sixteenth tells the listener. The flag then keeps further ticks silent.
			if (onlyIdle && registration.idleTicks != timeoutTicks)
			{
				++registration.idleTicks;
				continue;
			}
			if (onlyIdle && registration.isTimedOut)
				continue;
			registration.isTimedOut = true;
			listeners.add(node.key);
			names.add(&stream.key);
		}
	for (std::int32_t i = 0; i < listeners.count(); ++i)
	{
		// A stream removed meanwhile takes its name with it: look the pair up by value first.
		bool stillThere = false;
		for (auto& stream : streams)
			if (&stream.key == names[i] && stream.value.contains(listeners[i]))
				stillThere = true;
		if (stillThere)
			listeners[i]->onVizTimeout();
	}
}

CErrorChain* CVizExchange::onExportSlotNames(CInputStream& stream)
{
	std::int32_t count = 0;
	if (CErrorChain* error = stream.read(&count, 4))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The answer replaces the whole list; the change event is raised only if every entry could be
	// read.
	exportSlotNames.clear();
	for (std::int32_t i = 0; i < count; ++i)
	{
		std::int32_t index = 0;
		CString label;
		if (CErrorChain* error = stream.read(&index, 4))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = stream.readString(label))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		exportSlotNames.findOrInsert(index)->value = label;
	}
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("export-slot-names-changed"), false), getFullName());
}

void CVizExchange::addListener(
	CVizListener* listener, const CString& streamName, std::int32_t exportSlot, std::int32_t group, std::int32_t sourceIndex)
{
	CAudioInterfaceClient* target = isProcessor ? client() : nullptr;
	if (target == nullptr)
		return;
	CStream& stream = streams.findOrInsert(streamName)->value;
	// Checked before listenViz, so a repeated registration does not take a second id that nothing
	// would give back.
	if (stream.contains(listener))
		return;
	CRegistration& registration = stream.findOrInsert(listener)->value;
	registration.vizListenerId = target->listenViz(exportSlot, streamName);
	registration.exportSlot = exportSlot;
	registration.group = group;
	registration.sourceIndex = sourceIndex;
	registration.idleTicks = 0;
	// Starts as timed out, so ticks report no timeout to a listener that has not yet had data.
	registration.isTimedOut = true;
}

void CVizExchange::removeListener(CVizListener* listener, const CString& streamName)
{
	auto* stream = streams.find(streamName);
	if (stream == nullptr)
		return;
	auto* node = stream->value.find(listener);
	if (node == nullptr)
		return;
	// The id lives in the node, so it is handed back before the node is erased.
	if (CAudioInterfaceClient* target = isProcessor ? interfaceClient.get() : nullptr)
		target->unlistenViz(node->value.vizListenerId);
	stream->value.erase(node);
	if (stream->value.isEmpty())
		streams.erase(stream);
}

} // namespace zem

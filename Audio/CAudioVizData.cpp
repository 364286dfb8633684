/*
 * Carries display packets to and from a stream and manages their lifetime. A record is type,
 * payload size and payload: the writer saves the packet into a scratch buffer to learn the size,
 * and the reader makes a packet of the stated type and lets its load take the payload. Derived
 * kinds call the header code here first and then add their own fields. Packets end in release,
 * which for shared ones follows the last dropReference.
 */
#include "Audio/CAudioVizData.h"

#include "Audio/CAudioVizDataInfo.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataPool.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizDataVScope.h"
#include "Core/CErrorChain.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioVizData");

// The count, queue link and pool fields keep their defaults, so a copy starts with one holder and
// belongs to the allocator even when its source came from a pool.
CAudioVizData::CAudioVizData(const CAudioVizData& other)
	: CCheckedObject(), type(other.type), channel(other.channel), group(other.group), element(other.element),
	  time(other.time), slot(other.slot)
{
}

CErrorChain* CAudioVizData::save(COutputStream& stream) const
{
	// Written field by field, 4 + 4 + 4 + 8 + 4 = 24 bytes, which is kHeaderBytes; load must keep
	// the same order and widths.
	if (CErrorChain* error = stream.write(&channel, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&group, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&element, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&time, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&slot, 4))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CAudioVizData::load(CInputStream& stream)
{
	if (CErrorChain* error = stream.read(&channel, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&group, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&element, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&time, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&slot, 4))
		return ZEM_PASS_UP(error);
	return nullptr;
}

void CAudioVizData::assignFrom(const CAudioVizData& other)
{
	// The type is not copied, as both packets are of one kind, and neither are the count, links
	// and pool, which belong to this packet.
	channel = other.channel;
	group = other.group;
	element = other.element;
	time = other.time;
	slot = other.slot;
}

void CAudioVizData::release(CAudioVizData* packet)
{
	if (packet == nullptr)
		return;
	if (packet->pool != nullptr)
		packet->pool->give(packet);
	else
		zemDelete(packet);
}

bool CAudioVizData::dropReference(CAudioVizData* packet)
{
	// The last holder leaves the count at 1, so a packet returns to its pool with the value a new
	// one has. From 2 it drops to 1 and the other holder remains responsible.
	if (packet->refCount < 2)
		return true;
	--packet->refCount;
	return false;
}

CErrorChain* CAudioVizData::badCount(std::int64_t count)
{
	return ZEM_ERROR(nullptr, "@zemstr_CAudioVizData_load_BadCount Invalid element count %1 in visualisation packet.",
		CString::fromInt64(count));
}

CErrorChain* CAudioVizData::checkCount(CInputStream& stream, std::int32_t count, std::int32_t itemBytes)
{
	if (count < 0)
		return badCount(count);
	std::int64_t left = 0;
	// Multiplied in 64 bits so that a huge count cannot wrap around: 1000 items of 4 bytes need
	// 4000, which fails with 100 left.
	if (stream.bytesLeft(&left) && static_cast<std::int64_t>(count) * itemBytes > left)
		return badCount(count);
	return nullptr;
}

namespace {

CAudioVizData* makePacketOfKind(std::int32_t type)
{
	switch (type)
	{
	case CAudioVizData::kMeter:
		return zemNew<CAudioVizDataMeter>();
	case CAudioVizData::kInfo:
		return zemNew<CAudioVizDataInfo>();
	case CAudioVizData::kSpectrum:
		return zemNew<CAudioVizDataSpectrum>();
	case CAudioVizData::kScope:
		return zemNew<CAudioVizDataVScope>();
	default:
		// Null also stands for the plain kind, so the reader skips its records like unknown ones.
		return nullptr;
	}
}

} // namespace

CErrorChain* readVizDataPacket(CInputStream& stream, CAudioVizData*& destination)
{
	std::int32_t type = 0;
	std::int32_t size = 0;
	if (CErrorChain* error = stream.read(&type, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&size, 4))
		return ZEM_PASS_UP(error);
	CAudioVizData* packet = makePacketOfKind(type);
	if (packet == nullptr)
	{
		// Plain and unknown kinds are passed over whole, thanks to their size.
		if (size < 0)
			return ZEM_PASS_UP(CAudioVizData::badCount(size));
		if (CErrorChain* error = stream.skip(size))
			return ZEM_PASS_UP(error);
		CAudioVizData::release(destination);
		destination = nullptr;
		return nullptr;
	}
	packet->type = type;
	// The size is not consulted for known kinds, so load has to consume exactly what save wrote,
	// or the next record starts at the wrong byte.
	if (CErrorChain* error = packet->load(stream))
	{
		// The packet came straight from the allocator and has no pool to return to.
		zemDelete(packet);
		return ZEM_PASS_UP(error);
	}
	CAudioVizData::release(destination);
	destination = packet;
	return nullptr;
}

CErrorChain* writeVizDataPacket(COutputStream& stream, const CAudioVizData& packet, CWriteSeqBuffer& scratch)
{
	scratch.reset();
	// The size precedes the payload in the record, hence the detour through scratch. If save
	// fails, nothing reaches the stream.
	CErrorChain* error = packet.save(scratch);
	const std::int32_t size = scratch.getSize();
	if (error == nullptr)
		error = stream.write(&packet.type, 4);
	if (error == nullptr)
		error = stream.write(&size, 4);
	if (error == nullptr)
		error = scratch.writeTo(stream);
	scratch.reset();
	return ZEM_PASS_UP(error);
}

} // namespace zem

#pragma once

#include "Core/CBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CInputStream.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioVizDataPool;
class COutputStream;
class CWriteSeqBuffer;

// One frame of display data on its way from a DSP module to the editor. The header is what every
// kind shares; the plain kind is this class itself. save and load are exact counterparts: the
// payload of a packet record is what save writes. A packet has no lock: one thread owns it at a
// time, and a shared packet's refCount changes only under the lock of the structure sharing it.
class CAudioVizData : public CCheckedObject
{
public:
	enum : std::int32_t
	{
		kMeter = 0,
		kInfo = 1,
		kPlain = 2,
		kSpectrum = 3,
		kScope = 4,
	};
	// Bytes of the header in a payload.
	static constexpr std::int32_t kHeaderBytes = 24;

	CAudioVizData() = default;
	~CAudioVizData() override = default;
	CAudioVizData(const CAudioVizData& other);
	CAudioVizData& operator=(const CAudioVizData&) = delete;

	[[nodiscard]] virtual CErrorChain* save(COutputStream& stream) const;
	[[nodiscard]] virtual CErrorChain* load(CInputStream& stream);
	// Same kind: every saved field of other, deep. The pool uses it to fill a packet of its own.
	virtual void assignFrom(const CAudioVizData& other);

	// Gives a packet back where it came from: its pool when it has one, else the allocator.
	static void release(CAudioVizData* packet);
	// A shared packet, under the lock of the structure sharing it: the last holder releases it,
	// others drop their count. True when the caller must release it (after unlocking).
	static bool dropReference(CAudioVizData* packet);
	// "Invalid element count" of a count or size that the format cannot hold.
	[[nodiscard]] static CErrorChain* badCount(std::int64_t count);

	std::int32_t type = kPlain;
	std::int32_t channel = 0;
	std::int32_t group = 0;
	std::int32_t element = 0;
	double time = 0.0;
	std::int32_t slot = -1;
	std::int32_t refCount = 1;
	CAudioVizData* next = nullptr;
	// The pool that made the packet and its place there; null for packets of the allocator.
	CAudioVizDataPool* pool = nullptr;
	void* poolNode = nullptr;
	// Place in the stream queue that holds the packet (CAudioVizQueue); read by other threads.
	std::atomic<std::uint64_t> queueSequence{0};

protected:
	// Reads count items of T into target, which takes exactly that size. A negative count, or one
	// that the bytes left of a positioned stream cannot hold, fails before anything is allocated;
	// other streams are read in steps, so a count larger than the data never claims its size.
	template <typename T>
	[[nodiscard]] static CErrorChain* readArray(CInputStream& stream, std::int32_t count, CBuffer<T>& target);

	[[nodiscard]] static CErrorChain* checkCount(CInputStream& stream, std::int32_t count, std::int32_t itemBytes);
};

template <typename T>
CErrorChain* CAudioVizData::readArray(CInputStream& stream, std::int32_t count, CBuffer<T>& target)
{
	if (CErrorChain* error = checkCount(stream, count, static_cast<std::int32_t>(sizeof(T))))
		return error;
	constexpr std::int32_t kStep = CInputStream::kRecordStepBytes / static_cast<std::int32_t>(sizeof(T));
	CBuffer<T> loaded;
	std::int32_t done = 0;
	while (done < count)
	{
		const std::int32_t chunk = count - done < kStep ? count - done : kStep;
		loaded.resize(done + chunk);
		if (CErrorChain* error = stream.read(loaded.data() + done, chunk * static_cast<std::int32_t>(sizeof(T))))
			return error;
		done += chunk;
	}
	target = static_cast<CBuffer<T>&&>(loaded);
	return nullptr;
}

// Reads one packet record. On success destination holds the packet read (its previous packet
// deleted), or null for a record of a kind that is skipped (plain or unknown). On failure the
// destination keeps what it held.
[[nodiscard]] CErrorChain* readVizDataPacket(CInputStream& stream, CAudioVizData*& destination);
// Writes one packet record: type, payload size, payload. scratch is reset after use.
[[nodiscard]] CErrorChain* writeVizDataPacket(COutputStream& stream, const CAudioVizData& packet, CWriteSeqBuffer& scratch);

} // namespace zem

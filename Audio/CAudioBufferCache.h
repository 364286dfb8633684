#pragma once

#include <cstddef>
#include <cstdint>

namespace zem {

// Reference-counted buffers of one audio graph, recycled instead of freed so that a warmed cache
// hands out buffers without touching the allocator. Sizes up to 65536 bytes share lists of
// 512-byte classes; larger ones share one list. Not thread-safe: a cache and its buffers belong
// to one thread at a time.
class CAudioBufferCache
{
public:
	static constexpr std::size_t kClassBytes = 512;
	static constexpr std::size_t kMaxClassedBytes = 65536;
	static constexpr std::int32_t kLargeList = 128;
	static constexpr std::size_t kListCount = kLargeList + 1;
	// Raw bytes beyond the capacity: the header and up to 16 bytes of alignment.
	static constexpr std::size_t kBlockOverhead = 48;

	// Lies directly in front of the data of every buffer; the raw block holds the capacity plus
	// kBlockOverhead bytes.
	struct CHeader
	{
		void* rawBlock;
		CAudioBufferCache* cache;
		std::int32_t listIndex;
		std::int32_t capacity;
		std::int32_t referenceCount;
		std::int32_t spare;
	};
	static_assert(sizeof(CHeader) == 32);

	CAudioBufferCache() = default;
	// Frees the buffers waiting on the lists; buffers still handed out must not outlive the cache.
	~CAudioBufferCache();
	CAudioBufferCache(const CAudioBufferCache&) = delete;
	CAudioBufferCache& operator=(const CAudioBufferCache&) = delete;

	// A 16-byte aligned buffer of at least `byteCount` bytes with reference count 1, the most
	// recently released one of its list when there is one. Null when the size cannot be held.
	void* acquire(std::size_t byteCount);
	// Set-up (not the audio thread): makes sure that `count` buffers of `byteCount` bytes wait on
	// their list, so that their first use while processing does not reach the system heap.
	void reserve(std::size_t byteCount, std::int32_t count);
	// Drops one reference; the last one puts the buffer back on its cache's list. Null does nothing.
	static void release(void* data);

	static CHeader* header(void* data) { return static_cast<CHeader*>(data) - 1; }
	static std::int32_t listIndexOf(std::size_t byteCount);

private:
	void* takeLarge(std::size_t byteCount);
	void* create(std::size_t capacity, std::int32_t listIndex);

	// Top of each list; a listed buffer's first 8 bytes point to the next one.
	void* lists[kListCount] = {};
};

} // namespace zem

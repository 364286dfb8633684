/*
 * Checks a pooled allocator that serves requests up to 4080 bytes from size classes 16 bytes apart
 * and takes larger ones from the heap. The byte before each block holds its class index, or 255
 * for a large block, so free and capacity need nothing but the block. A refill cuts a chunk into
 * blocks and puts them on the free list of the class, which works last in, first out. The tests go
 * from single calls and private classes to threads that free each other's blocks.
 */
#include "Core/CZemMemAllocator.h"
#include "Core/ZemSanitizers.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CZemMemAllocator;

namespace {

std::uint8_t headerByte(const void* block)
{
	return static_cast<const std::uint8_t*>(block)[-1];
}

bool isAligned(const void* block)
{
	return reinterpret_cast<std::uintptr_t>(block) % 16 == 0;
}

void fill(void* block, std::size_t size, std::uint8_t seed)
{
	auto* bytes = static_cast<std::uint8_t*>(block);
	for (std::size_t i = 0; i < size; ++i)
		bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
}

bool holds(const void* block, std::size_t size, std::uint8_t seed)
{
	const auto* bytes = static_cast<const std::uint8_t*>(block);
	for (std::size_t i = 0; i < size; ++i)
		if (bytes[i] != static_cast<std::uint8_t>(seed + i * 7))
			return false;
	return true;
}

// A private class descriptor, so refills can be counted without touching the process-wide pool.
struct PrivateClass
{
	PrivateClass(std::size_t blockSize, std::uint8_t index) { CZemMemAllocator::initSizeClass(sizeClass, blockSize, index); }
	~PrivateClass() { CZemMemAllocator::releaseSizeClass(sizeClass); }

	// Runs one refill and returns how many blocks it carved.
	std::uint64_t refill()
	{
		// refill returns one block and lists the others. Emptying the list makes the next refill
		// start from nothing; the popped blocks need no free, as the destructor releases the
		// chunks they lie in.
		void* block = CZemMemAllocator::refill(sizeClass);
		EXPECT_TRUE(isAligned(block));
		EXPECT_EQ(headerByte(block), sizeClass.classIndex);
		std::uint64_t carved = 1;
		while (void* listed = sizeClass.freeList.pop())
		{
			EXPECT_EQ(headerByte(listed), sizeClass.classIndex);
			++carved;
		}
		return carved;
	}

	CZemMemAllocator::CSizeClass sizeClass;
};

} // namespace

TEST(CZemMemAllocator, RequestsGoToTheirSizeClass)
{
	struct Case
	{
		std::size_t request;
		std::uint8_t header;
		std::size_t capacity;
	};
	// Pooled capacity is (header + 1) * 16: 17 bytes go to class 1 with 32, 100 bytes to class 6
	// with 112. 4080 is the last pooled size; from 4081 on the capacity is the requested size
	// itself.
	const Case cases[] = {
		{0, 0, 16}, {1, 0, 16}, {16, 0, 16}, {17, 1, 32}, {100, 6, 112}, {4080, 254, 4080}, {4081, 255, 4081}, {70000, 255, 70000},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.request);
		void* block = CZemMemAllocator::allocate(c.request);
		ASSERT_NE(block, nullptr);
		EXPECT_TRUE(isAligned(block));
		EXPECT_EQ(headerByte(block), c.header);
		EXPECT_EQ(CZemMemAllocator::capacity(block), c.capacity);
		fill(block, c.capacity, 3);
		EXPECT_TRUE(holds(block, c.capacity, 3));
		CZemMemAllocator::free(block);
	}
}

TEST(CZemMemAllocator, LargeBlocksFreeWhateverTheHeapAlignment)
{
	// Neighbouring sizes make the heap hand out differently aligned areas; the sanitizer build
	// checks that free gets exactly the address malloc returned.
	std::vector<void*> blocks;
	for (std::size_t size = 4081; size < 4081 + 64; ++size)
	{
		void* block = CZemMemAllocator::allocateLarge(size);
		EXPECT_TRUE(isAligned(block));
		EXPECT_EQ(headerByte(block), 255);
		EXPECT_EQ(CZemMemAllocator::capacity(block), size);
		fill(block, size, 9);
		blocks.push_back(block);
	}
	for (void* block : blocks)
		CZemMemAllocator::free(block);
}

TEST(CZemMemAllocator, DescriptorsFollowTheStrideTable)
{
	struct Case
	{
		std::size_t index;
		std::uint64_t stride;
		std::uint64_t growthLimit;
	};
	// The stride is the block size plus 16, which leaves room for the header and keeps the
	// alignment: class 13 has blocks of 224 bytes, 240 apart. The growth limit drops at strides
	// 256, 512 and 1024, hence the pairs on either side of them.
	const Case cases[] = {
		{0, 32, 512}, {13, 240, 512}, {14, 256, 256}, {29, 496, 256}, {30, 512, 64}, {61, 1008, 64}, {62, 1024, 48}, {254, 4096, 48},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.index);
		const CZemMemAllocator::CSizeClass& sizeClass = CZemMemAllocator::sizeClass(c.index);
		EXPECT_EQ(sizeClass.classIndex, c.index);
		EXPECT_EQ(sizeClass.stride, c.stride);
		EXPECT_EQ(sizeClass.growthLimit, c.growthLimit);
	}
}

TEST(CZemMemAllocator, RefillsGrowUpToTheClassLimit)
{
	struct Case
	{
		std::size_t blockSize;
		std::vector<std::uint64_t> counts;
	};
	// Each count is the one before times 1.625, rounded down, as 14 gives 22. Growth stops with
	// the first count above the class limit: 627 passes 512, 386 passes 256, 91 passes 64 and 56
	// passes 48.
	const Case cases[] = {
		{16, {4, 6, 9, 14, 22, 35, 56, 91, 147, 238, 386, 627}},
		{240, {4, 6, 9, 14, 22, 35, 56, 91, 147, 238, 386}},
		{496, {4, 6, 9, 14, 22, 35, 56, 91}},
		{1008, {4, 6, 9, 14, 22, 35, 56}},
		{4080, {4, 6, 9, 14, 22, 35, 56}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.blockSize);
		PrivateClass sizeClass(c.blockSize, static_cast<std::uint8_t>(c.blockSize / 16 - 1));
		for (std::uint64_t expected : c.counts)
			EXPECT_EQ(sizeClass.refill(), expected);
		// The last count stays once it has passed the limit.
		EXPECT_EQ(sizeClass.refill(), c.counts.back());
		EXPECT_EQ(sizeClass.refill(), c.counts.back());
	}
}

TEST(CZemMemAllocator, RefillCarvesAlignedBlocksAtStrideIntervals)
{
	PrivateClass sizeClass(48, 2);
	void* first = CZemMemAllocator::refill(sizeClass.sizeClass);
	std::vector<std::uintptr_t> listed;
	while (void* block = sizeClass.sizeClass.freeList.pop())
		listed.push_back(reinterpret_cast<std::uintptr_t>(block));
	// Pushed in address order, so the highest block comes off first.
	const auto base = reinterpret_cast<std::uintptr_t>(first);
	EXPECT_EQ(listed, (std::vector<std::uintptr_t>{base + 3 * 64, base + 2 * 64, base + 64}));
	EXPECT_TRUE(isAligned(first));
}

TEST(CZemMemAllocator, ReleaseSizeClassEmptiesTheClass)
{
	PrivateClass sizeClass(64, 3);
	for (int i = 0; i < 5; ++i)
		sizeClass.refill();
	// Called directly, so its other blocks stay on the free list and the release has something
	// there to drop. The destructor releases the class a second time, which has to work on an
	// empty class.
	CZemMemAllocator::refill(sizeClass.sizeClass);
	CZemMemAllocator::releaseSizeClass(sizeClass.sizeClass);
	// The leak checker of the sanitizer build sees any chunk left behind.
	EXPECT_EQ(sizeClass.sizeClass.chunkList, nullptr);
	EXPECT_EQ(sizeClass.sizeClass.freeList.pop(), nullptr);
}

TEST(CZemMemAllocator, ReallocateKeepsTheBlockOnlyForAnEqualCapacity)
{
	void* small = CZemMemAllocator::allocate(17);
	fill(small, 32, 1);
	EXPECT_EQ(CZemMemAllocator::reallocate(small, 32), small);

	// 20 bytes would fit and even belong to the same class, but the capacity of 32 differs from
	// 20, so the contents move to another block. The old block is given up by the call and must
	// not be freed again.
	void* moved = CZemMemAllocator::reallocate(small, 20);
	EXPECT_NE(moved, small);
	EXPECT_EQ(headerByte(moved), 1);
	EXPECT_TRUE(holds(moved, 20, 1));
	CZemMemAllocator::free(moved);

	void* large = CZemMemAllocator::allocate(5000);
	fill(large, 5000, 5);
	EXPECT_EQ(CZemMemAllocator::reallocate(large, 5000), large);
	void* shrunk = CZemMemAllocator::reallocate(large, 100);
	EXPECT_EQ(headerByte(shrunk), 6);
	EXPECT_EQ(CZemMemAllocator::capacity(shrunk), 112u);
	EXPECT_TRUE(holds(shrunk, 100, 5));

	void* grown = CZemMemAllocator::reallocate(shrunk, 9000);
	EXPECT_EQ(headerByte(grown), 255);
	EXPECT_TRUE(holds(grown, 100, 5));
	CZemMemAllocator::free(grown);

	void* fresh = CZemMemAllocator::reallocate(nullptr, 40);
	EXPECT_EQ(CZemMemAllocator::capacity(fresh), 48u);
	CZemMemAllocator::free(fresh);
}

TEST(CZemMemAllocator, FreedBlocksAreReusedLastInFirstOut)
{
	void* a = CZemMemAllocator::allocate(200);
	void* b = CZemMemAllocator::allocate(200);
	CZemMemAllocator::free(a);
	CZemMemAllocator::free(b);
	// The order holds as long as nothing else uses the 208-byte class between these calls.
	EXPECT_EQ(CZemMemAllocator::allocate(200), b);
	EXPECT_EQ(CZemMemAllocator::allocate(200), a);
	CZemMemAllocator::free(a);
	CZemMemAllocator::free(b);
}

TEST(CZemMemAllocator, ZemNewConstructsInAPooledBlock)
{
	struct Pair
	{
		Pair(int a, double b) : a(a), b(b) {}
		int a;
		double b;
	};
	Pair* pair = zem::zemNew<Pair>(7, 2.5);
	EXPECT_EQ(headerByte(pair), 0);
	EXPECT_EQ(pair->a, 7);
	EXPECT_EQ(pair->b, 2.5);
	zem::zemDelete(pair);
	zem::zemDelete<Pair>(nullptr);
}

#if ZEM_HAS_ASAN
TEST(CZemMemAllocator, SanitizerCatchesUseOfAFreedPooledBlock)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	auto* block = static_cast<std::uint8_t*>(CZemMemAllocator::allocate(64));
	CZemMemAllocator::free(block);
	// The pool keeps freed blocks instead of returning them to the heap, so the sanitizer knows
	// them by the poison put on them and reports that, not a use of freed heap memory.
	EXPECT_DEATH(block[40] = 1, "use-after-poison");
	EXPECT_DEATH(block[0] = 1, "use-after-poison");
}
#endif

#if ZEM_HAS_TSAN
// Two objects with a mutex each: one thread locks the second inside the first; both go, the
// pool hands their blocks out again the other way round, and another thread nests the two new
// objects the same way. Had the freed blocks kept their mutexes, ThreadSanitizer would see the
// two blocks' mutexes locked in both orders and report a lock-order inversion.
ZEM_THREAD_TEST(CZemMemAllocator, AMutexBuiltInAReusedBlockIsANewOneToTheThreadChecker)
{
	struct Guarded
	{
		std::mutex mutex;
		std::uint8_t payload[3000];
	};
	auto nest = [](Guarded* outer, Guarded* inner) {
		// Each nesting gets a thread of its own, joined at once: the two never run together, so
		// they can't deadlock and just the lock order is on record.
		std::thread([outer, inner] {
			std::lock_guard outerLock(outer->mutex);
			std::lock_guard innerLock(inner->mutex);
		}).join();
	};
	Guarded* first = zem::zemNew<Guarded>();
	Guarded* second = zem::zemNew<Guarded>();
	nest(first, second);
	const void* firstBlock = first;
	const void* secondBlock = second;
	zem::zemDelete(first);
	zem::zemDelete(second);

	Guarded* third = zem::zemNew<Guarded>();
	Guarded* fourth = zem::zemNew<Guarded>();
	// second was freed last, so its block comes back first. Without this swap both nestings would
	// lock the blocks in the same order and the test would show nothing.
	ASSERT_EQ(static_cast<const void*>(third), secondBlock);
	ASSERT_EQ(static_cast<const void*>(fourth), firstBlock);
	nest(third, fourth);
	zem::zemDelete(third);
	zem::zemDelete(fourth);
}
#endif

// Threads allocate across all classes and large sizes, fill their blocks, and hand half of them
// to the next thread, which checks the contents before freeing.
ZEM_THREAD_TEST(CZemMemAllocator, ConcurrentStressHandsBlocksBetweenThreads)
{
	constexpr int kThreads = 4;
	constexpr int kRounds = 20000;

	struct Block
	{
		void* data;
		std::size_t size;
		std::uint8_t seed;
	};
	struct Mailbox
	{
		std::mutex mutex;
		std::vector<Block> blocks;
	};
	Mailbox mailboxes[kThreads];
	std::atomic<int> corrupted{0};

	// Frees as well as checks, on whichever thread calls it, so a block handed over is freed by a
	// thread that did not allocate it.
	auto check = [&](const Block& block) {
		if (!holds(block.data, block.size, block.seed) || CZemMemAllocator::capacity(block.data) < block.size)
			corrupted.fetch_add(1, std::memory_order_relaxed);
		CZemMemAllocator::free(block.data);
	};

	auto worker = [&](int id) {
		std::mt19937 random(static_cast<unsigned>(id) * 7919u + 1u);
		std::vector<Block> own;
		std::vector<Block> received;
		for (int round = 0; round < kRounds; ++round)
		{
			// 4080 is the largest pooled size, so large blocks come just from the one draw in
			// eight that ranges up to 5999.
			const std::size_t size = random() % 8 == 0 ? random() % 6000 : random() % 4081;
			Block block{CZemMemAllocator::allocate(size), size, static_cast<std::uint8_t>(random())};
			fill(block.data, size, block.seed);
			if (random() % 2 == 0)
			{
				Mailbox& next = mailboxes[(id + 1) % kThreads];
				std::lock_guard<std::mutex> lock(next.mutex);
				next.blocks.push_back(block);
			}
			else
				own.push_back(block);

			if (own.size() > 64)
			{
				for (const Block& kept : own)
					check(kept);
				own.clear();
			}
			if (round % 32 == 0)
			{
				{
					// Swapped under the lock and checked outside it, so the sending thread isn't
					// held up. received must be empty here, or blocks already freed would go back
					// into the mailbox and be freed twice.
					std::lock_guard<std::mutex> lock(mailboxes[id].mutex);
					received.swap(mailboxes[id].blocks);
				}
				for (const Block& handed : received)
					check(handed);
				received.clear();
			}
		}
		for (const Block& kept : own)
			check(kept);
	};

	std::vector<std::thread> threads;
	for (int id = 0; id < kThreads; ++id)
		threads.emplace_back(worker, id);
	for (std::thread& thread : threads)
		thread.join();
	// A thread can send blocks after its neighbour's last look, so some may be left. All threads
	// have ended by now, so no lock is needed.
	for (Mailbox& mailbox : mailboxes)
		for (const Block& left : mailbox.blocks)
			check(left);
	EXPECT_EQ(corrupted.load(), 0);
}

namespace {
struct FirstBase
{
	virtual ~FirstBase() = default;
	long first = 1;
};
struct SecondBase
{
	virtual ~SecondBase() = default;
	long second = 2;
};
struct Both : FirstBase, SecondBase
{
	explicit Both(int* destroyed) : destroyed(destroyed) {}
	~Both() override { ++*destroyed; }
	int* destroyed;
};
} // namespace

TEST(CZemMemAllocator, ZemDeleteThroughASecondBaseFreesTheWholeBlock)
{
	int destroyed = 0;
	SecondBase* viaSecond = zem::zemNew<Both>(&destroyed);
	// The pointer has to differ from the start of the object, or the test shows nothing: the
	// header byte lies before that start, and zemDelete must find it from a pointer into the
	// middle.
	ASSERT_NE(static_cast<void*>(viaSecond), dynamic_cast<void*>(viaSecond));
	zem::zemDelete(viaSecond);
	EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace ZEM_UNITY_ID

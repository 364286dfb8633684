/*
 * Tests a red-black tree map with int, double, pointer and string keys, against hand-worked
 * results and against std::map. expectValidTree is the shared check: it has checkSubtree follow
 * the raw child and parent links, then walks the map through first() and next(), so links, count
 * and key order must agree. Tests call it after inserts, erases and copies. Node addresses, a
 * tally of live values and long strings then show that entries stay put, are copied separately and
 * are destroyed.
 */
#include "Core/CTreeMap.h"
#include "Core/CString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CTreeMap;
using zem::CTreeNodeBase;

namespace {

using IntMap = CTreeMap<int, int>;

// Checks every red-black rule and the parent links; returns the black height.
int checkSubtree(const CTreeNodeBase* node, const CTreeNodeBase* parent, int& nodes)
{
	// A null link counts as one black node, so a red leaf has black height 1 and a black leaf 2.
	if (node == nullptr)
		return 1;
	// The counter is shared by the whole recursion, so the caller can compare the nodes reached
	// through links with count().
	++nodes;
	EXPECT_EQ(node->parent, parent);
	if (node->colour == CTreeNodeBase::kRed)
	{
		EXPECT_TRUE(node->left == nullptr || node->left->colour == CTreeNodeBase::kBlack) << "red-red";
		EXPECT_TRUE(node->right == nullptr || node->right->colour == CTreeNodeBase::kBlack) << "red-red";
	}
	else
	{
		EXPECT_EQ(node->colour, CTreeNodeBase::kBlack);
	}
	int left = checkSubtree(node->left, node, nodes);
	int right = checkSubtree(node->right, node, nodes);
	// Both sides must agree at each node, which is why returning the left height alone is enough.
	EXPECT_EQ(left, right) << "black heights differ";
	return left + (node->colour == CTreeNodeBase::kBlack ? 1 : 0);
}

template <typename K, typename V>
void expectValidTree(const CTreeMap<K, V>& map)
{
	if (map.root() != nullptr)
	{
		EXPECT_EQ(map.root()->colour, CTreeNodeBase::kBlack);
	}
	int nodes = 0;
	checkSubtree(map.root(), nullptr, nodes);
	EXPECT_EQ(nodes, map.count());
	int walked = 0;
	// Neighbours must be strictly ascending, so a duplicate key fails here as well as a misplaced
	// one.
	for (auto* node = map.first(); node != nullptr; node = map.next(node), ++walked)
	{
		auto* after = map.next(node);
		if (after != nullptr)
		{
			EXPECT_LT(zem::compareKeys(node->key, after->key), 0);
		}
	}
	EXPECT_EQ(walked, map.count());
}

std::vector<int> keysOf(const IntMap& map)
{
	std::vector<int> keys;
	for (auto& node : map)
		keys.push_back(node.key);
	return keys;
}

// Tallies live instances. Declaring the copy constructor suppresses the implicit move, so a moved
// value is counted as a copy too. The tally is static, so a test that checks it must leave it at
// 0.
struct Counted
{
	static inline int live = 0;
	Counted() { ++live; }
	Counted(const Counted&) { ++live; }
	~Counted() { --live; }
};

} // namespace

TEST(CTreeMap, ThreeAscendingKeysBalanceAroundTheMiddle)
{
	IntMap map;
	map.findOrInsert(1);
	EXPECT_EQ(map.root()->colour, CTreeNodeBase::kBlack);
	map.findOrInsert(2);
	// 3 lands below the red 2, which would put two reds in a row. A left rotation makes 2 the
	// black root, with 1 and 3 as red children.
	map.findOrInsert(3);
	ASSERT_EQ(map.root()->key, 2);
	EXPECT_EQ(map.root()->colour, CTreeNodeBase::kBlack);
	EXPECT_EQ(map.root()->leftNode()->key, 1);
	EXPECT_EQ(map.root()->rightNode()->key, 3);
	EXPECT_EQ(map.root()->left->colour, CTreeNodeBase::kRed);
	EXPECT_EQ(map.root()->right->colour, CTreeNodeBase::kRed);
}

TEST(CTreeMap, FindOrInsertKeepsKeysUnique)
{
	IntMap map;
	auto* node = map.findOrInsert(5);
	// A new entry starts with a zero value, not an indeterminate one.
	EXPECT_EQ(node->value, 0);
	node->value = 50;
	EXPECT_EQ(map.findOrInsert(5), node);
	EXPECT_EQ(map.count(), 1);
	EXPECT_EQ(map.find(5), node);
	EXPECT_EQ(map.find(6), nullptr);
	map[7] = 70;
	EXPECT_EQ(*map.findValue(7), 70);
	EXPECT_EQ(map.count(), 2);
}

TEST(CTreeMap, FindFloorGivesTheGreatestKeyNotAbove)
{
	CTreeMap<double, int> map;
	for (int i = 0; i < 50; ++i)
		map[i * 10.0] = i;
	// Keys run 0, 10, ... 490 with values 0 to 49, so nothing lies at or below -0.5.
	EXPECT_EQ(map.findFloor(-0.5), nullptr);
	EXPECT_EQ(map.findFloor(0.0)->value, 0);
	EXPECT_EQ(map.findFloor(9.99)->value, 0);
	EXPECT_EQ(map.findFloor(10.0)->value, 1);
	// 255 falls between 250 and 260, so the floor is key 250 with value 25.
	EXPECT_EQ(map.findFloor(255.0)->value, 25);
	EXPECT_EQ(map.findFloor(1e9)->value, 49);
	const CTreeMap<double, int> empty;
	EXPECT_EQ(empty.findFloor(1.0), nullptr);
}

TEST(CTreeMap, KeyOrders)
{
	EXPECT_LT(zem::compareKeys(-5, 3), 0);
	// Compared as signed 64-bit numbers, 2^63 would be negative and the order would reverse.
	EXPECT_GT(zem::compareKeys(std::uint64_t(1) << 63, std::uint64_t(1)), 0);
	int cells[2] = {};
	EXPECT_LT(zem::compareKeys(&cells[0], &cells[1]), 0);
	EXPECT_EQ(zem::compareKeys(&cells[1], &cells[1]), 0);

	CTreeMap<const void*, int> byAddress;
	byAddress.findOrInsert(&cells[1]);
	byAddress.findOrInsert(&cells[0]);
	EXPECT_EQ(byAddress.first()->key, &cells[0]);
}

// Mirrors a std::map through seeded random inserts and erases, checking the rules as it goes.
TEST(CTreeMap, RandomInsertsAndErasesKeepRedBlackRules)
{
	for (unsigned seed : {1u, 2u, 3u})
	{
		std::mt19937 random(seed);
		IntMap map;
		std::map<int, int> expected;
		for (int step = 0; step < 4000; ++step)
		{
			// With only 500 possible keys over 4000 steps, inserts often meet an existing key and
			// erases often meet a present one.
			int key = int(random() % 500);
			if (random() % 3 != 0)
			{
				map.findOrInsert(key)->value = step;
				expected[key] = step;
			}
			else
			{
				// Erasing by key reports whether the key was there, matching the 0 or 1 that
				// std::map returns.
				EXPECT_EQ(map.erase(key), expected.erase(key) == 1);
			}
			if (step % 97 == 0)
				expectValidTree(map);
		}
		expectValidTree(map);
		ASSERT_EQ(map.count(), int(expected.size()));
		auto it = expected.begin();
		for (auto& node : map)
		{
			EXPECT_EQ(node.key, it->first);
			EXPECT_EQ(node.value, it->second);
			++it;
		}
		while (!map.isEmpty())
		{
			// Emptying the map from the root takes the two-child erase path again and again, until
			// few nodes are left.
			map.erase(map.root());
			expectValidTree(map);
		}
		EXPECT_EQ(map.root(), nullptr);
	}
}

TEST(CTreeMap, EraseRelinksNodesInsteadOfMovingEntries)
{
	IntMap map;
	// Records where each entry lives, so that a later lookup shows whether an erase moved it.
	std::map<int, IntMap::Node*> addresses;
	for (int key = 0; key < 64; ++key)
		addresses[key] = map.findOrInsert(key);

	// Root (successor deep in its right subtree) and a node whose successor is its right child.
	std::vector<IntMap::Node*> victims = {map.root()};
	for (auto& node : map)
		if (node.left != nullptr && node.right != nullptr && node.right->left == nullptr)
		{
			victims.push_back(&node);
			break;
		}
	ASSERT_EQ(victims.size(), 2u);

	for (IntMap::Node* victim : victims)
	{
		// Erasing the root may have reshaped the tree around the second victim, so its two
		// children are confirmed again.
		ASSERT_TRUE(victim->left != nullptr && victim->right != nullptr);
		// The key is copied first because the node must not be read once erased.
		int key = victim->key;
		map.erase(victim);
		addresses.erase(key);
		expectValidTree(map);
		for (auto [k, node] : addresses)
			EXPECT_EQ(map.find(k), node) << "key " << k << " moved";
	}
	std::vector<int> remaining;
	for (auto& [k, node] : addresses)
		remaining.push_back(k);
	EXPECT_EQ(keysOf(map), remaining);
}

TEST(CTreeMap, CopyIsEqualAndIndependent)
{
	CTreeMap<int, std::string> source;
	for (int key = 0; key < 200; key += 3)
		source.findOrInsert(key)->value = std::string(40, char('a' + key % 26));

	CTreeMap<int, std::string> copy(source);
	expectValidTree(copy);
	ASSERT_EQ(copy.count(), source.count());
	auto* theirs = source.first();
	for (auto& mine : copy)
	{
		// Both maps are walked in step: same keys, values and colours, but separate nodes.
		EXPECT_NE(&mine, theirs);
		EXPECT_EQ(mine.key, theirs->key);
		EXPECT_EQ(mine.value, theirs->value);
		EXPECT_EQ(mine.colour, theirs->colour);
		theirs = source.next(theirs);
	}

	copy.find(3)->value = "changed";
	copy.erase(6);
	copy.findOrInsert(1000);
	// Key 3 was filled with 'a' + 3, which is 'd'; the change made in the copy must not show here.
	EXPECT_EQ(source.find(3)->value, std::string(40, 'd'));
	EXPECT_NE(source.find(6), nullptr);
	EXPECT_EQ(source.find(1000), nullptr);

	CTreeMap<int, std::string> assigned;
	assigned.findOrInsert(-1);
	assigned = source;
	// Self-assignment must leave the entries intact, and the old key -1 must be gone after the
	// assignment before it.
	assigned = assigned;
	EXPECT_EQ(assigned.count(), source.count());
	EXPECT_EQ(assigned.find(-1), nullptr);
	expectValidTree(assigned);

	CTreeMap<int, std::string> moved(std::move(assigned));
	EXPECT_EQ(moved.count(), source.count());
	EXPECT_EQ(assigned.count(), 0);
}

TEST(CTreeMap, DestroysEveryKeyAndValue)
{
	{
		CTreeMap<int, Counted> map;
		for (int key = 0; key < 100; ++key)
			map.findOrInsert(key);
		CTreeMap<int, Counted> copy(map);
		EXPECT_EQ(Counted::live, 200);
		for (int key = 0; key < 100; key += 2)
			map.erase(key);
		// 200 live values less the 50 even keys erased from one map; clearing the copy then takes
		// away its 100.
		EXPECT_EQ(Counted::live, 150);
		copy.clear();
		EXPECT_EQ(Counted::live, 50);
	}
	// Checked outside the block, after both map destructors have run.
	EXPECT_EQ(Counted::live, 0);
}

TEST(CTreeMap, FindOrInsertCStrBuildsTheKeyOnce)
{
	CTreeMap<std::string, int> map;
	map.findOrInsertCStr("beta")->value = 2;
	map.findOrInsertCStr("alpha")->value = 1;
	EXPECT_EQ(map.findOrInsertCStr("beta")->value, 2);
	EXPECT_EQ(map.count(), 2);
	EXPECT_EQ(map.first()->key, "alpha");
	EXPECT_EQ(map.findCStr("alpha")->value, 1);
}

TEST(CTreeMap, StringKeysFollowStringOrder)
{
	CTreeMap<CString, CString> map;
	const char* const paths[] = {"folder/sub/c.csv", "folder/a.csv", "folder/B.CSV", "folder/a.csv"};
	for (const char* path : paths)
		map.findOrInsertCStr(path)->value = CString("value of ") + path;
	CString wideKey(U"folder/\u00e9t\u00e9 is a long name well beyond the inline buffer");
	map.findOrInsert(wideKey)->value = "wide";
	expectValidTree(map);

	ASSERT_EQ(map.count(), 4);
	std::vector<std::string> order;
	for (auto& node : map)
		order.push_back(node.key.isWide() ? "wide" : node.key.c_str());
	// Order is by character code: 'B' comes before 'a', and the accented letter after the ASCII
	// ones. The repeated path adds no entry, hence four in all.
	EXPECT_EQ(order, (std::vector<std::string>{"folder/B.CSV", "folder/a.csv", "folder/sub/c.csv", "wide"}));
	EXPECT_TRUE(map.findCStr("folder/a.csv")->value.equals("value of folder/a.csv"));
	EXPECT_EQ(map.find(wideKey)->value.c_str(), std::string("wide"));
	EXPECT_EQ(map.findCStr("folder/A.csv"), nullptr);
}

// Long keys and values live in heap blocks; the leak checker of the sanitizer build sees any
// block a copy, an erase or the destructor misses.
TEST(CTreeMap, StringEntriesAreCopiedAndFreed)
{
	CTreeMap<CString, CString> map;
	for (int i = 0; i < 300; ++i)
	{
		// Pads the number with zeros to 40 characters, so 42 gives the key looked up below.
		CString key = CString::fromInt(i, 40);
		map.findOrInsert(key)->value = key + " has a value that needs a heap block";
	}
	CTreeMap<CString, CString> copy(map);
	for (int i = 0; i < 300; i += 2)
		EXPECT_TRUE(map.erase(CString::fromInt(i, 40)));
	expectValidTree(map);
	EXPECT_EQ(map.count(), 150);
	ASSERT_EQ(copy.count(), 300);
	// 42 is even and so was erased from the source, but the copy was made earlier and must still
	// hold it.
	auto* node = copy.findCStr("0000000000000000000000000000000000000042");
	ASSERT_NE(node, nullptr);
	// The value starts with the 40-character key and a space, which puts the phrase at index 41.
	EXPECT_EQ(node->value.find("has a value"), 41);
}

} // namespace
} // namespace ZEM_UNITY_ID

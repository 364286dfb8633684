#pragma once

#include "Core/CZemMemAllocator.h"

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace zem {

// Key order of every tree map: below, at or above 0 as strcmp. Key types with a static
// compare(a, b) (CString) use it; pointers order by address; everything else by operator<.
// Another key type can bring its own overload, found by argument-dependent lookup.
template <typename K>
inline int compareKeys(const K& a, const K& b)
{
	if constexpr (requires { { K::compare(a, b) } -> std::convertible_to<int>; })
		return K::compare(a, b);
	else if constexpr (std::is_pointer_v<K>)
	{
		auto x = reinterpret_cast<std::uintptr_t>(a);
		auto y = reinterpret_cast<std::uintptr_t>(b);
		return int(y < x) - int(x < y);
	}
	else
		return int(b < a) - int(a < b);
}

struct CTreeNodeBase
{
	static constexpr std::int32_t kBlack = 0;
	static constexpr std::int32_t kRed = 1;

	CTreeNodeBase* left = nullptr;
	CTreeNodeBase* right = nullptr;
	CTreeNodeBase* parent = nullptr;
	std::int32_t colour = kRed;
};

// Node links and balancing, shared by every key and value type.
class CTreeMapBase
{
public:
	int count() const { return m_count; }
	bool isEmpty() const { return m_count == 0; }

	// Restores the red-black rules after `node` was linked red under `parent`.
	static void balanceAfterInsert(CTreeMapBase& map, CTreeNodeBase* node, CTreeNodeBase* parent);
	// Unlinks `node` and rebalances. Other nodes are relinked, never moved, so pointers to
	// their keys and values stay valid. The caller frees the node and decrements the count.
	static void eraseTreeNode(CTreeMapBase& map, CTreeNodeBase* node);

	static CTreeNodeBase* leftmost(CTreeNodeBase* node);
	static CTreeNodeBase* rightmost(CTreeNodeBase* node);
	static CTreeNodeBase* successor(CTreeNodeBase* node);
	static CTreeNodeBase* predecessor(CTreeNodeBase* node);

protected:
	CTreeMapBase() = default;
	~CTreeMapBase() = default;

	void swapWith(CTreeMapBase& other) noexcept
	{
		std::swap(m_root, other.m_root);
		std::swap(m_count, other.m_count);
	}

	CTreeNodeBase* m_root = nullptr;
	std::int32_t m_count = 0;

private:
	static void rotateLeft(CTreeMapBase& map, CTreeNodeBase* node);
	static void rotateRight(CTreeMapBase& map, CTreeNodeBase* node);
	static void replaceChild(CTreeMapBase& map, CTreeNodeBase* parent, CTreeNodeBase* from, CTreeNodeBase* to);
	static void balanceAfterErase(CTreeMapBase& map, CTreeNodeBase* node, CTreeNodeBase* parent);
};

template <typename K, typename V>
struct CTreeNode : CTreeNodeBase
{
	K key;
	V value;

	template <typename KeyArg>
	explicit CTreeNode(KeyArg&& k) : key(std::forward<KeyArg>(k)), value()
	{
	}

	CTreeNode(const K& k, const V& v) : key(k), value(v) {}
	CTreeNode(const CTreeNode&) = delete;
	CTreeNode& operator=(const CTreeNode&) = delete;

	CTreeNode* leftNode() const { return static_cast<CTreeNode*>(left); }
	CTreeNode* rightNode() const { return static_cast<CTreeNode*>(right); }
	CTreeNode* parentNode() const { return static_cast<CTreeNode*>(parent); }
};

// Red-black tree map with unique keys. Key and value live in one pooled node, so an
// insertion costs one allocation (plus whatever copying the key itself costs).
template <typename K, typename V>
class CTreeMap : public CTreeMapBase
{
public:
	using Node = CTreeNode<K, V>;

	class Iterator
	{
	public:
		explicit Iterator(Node* node) : m_node(node) {}
		Node& operator*() const { return *m_node; }
		Node* operator->() const { return m_node; }
		Iterator& operator++()
		{
			m_node = static_cast<Node*>(successor(m_node));
			return *this;
		}
		bool operator==(const Iterator& other) const { return m_node == other.m_node; }

	private:
		Node* m_node;
	};

	CTreeMap() = default;

	~CTreeMap() { destroySubtree(root()); }

	CTreeMap(const CTreeMap& other)
	{
		m_root = copySubtree(other.root(), nullptr);
		m_count = other.m_count;
	}

	CTreeMap(CTreeMap&& other) noexcept { swapWith(other); }

	CTreeMap& operator=(const CTreeMap& other)
	{
		if (this != &other)
		{
			CTreeMap copy(other);
			swapWith(copy);
		}
		return *this;
	}

	CTreeMap& operator=(CTreeMap&& other) noexcept
	{
		if (this != &other)
		{
			clear();
			swapWith(other);
		}
		return *this;
	}

	Node* root() const { return static_cast<Node*>(m_root); }
	Node* first() const { return static_cast<Node*>(leftmost(m_root)); }
	Node* last() const { return static_cast<Node*>(rightmost(m_root)); }
	static Node* next(Node* node) { return static_cast<Node*>(successor(node)); }
	static Node* previous(Node* node) { return static_cast<Node*>(predecessor(node)); }

	Iterator begin() const { return Iterator(first()); }
	Iterator end() const { return Iterator(nullptr); }

	Node* find(const K& key) const
	{
		Node* node = root();
		while (node != nullptr)
		{
			int order = compareKeys(node->key, key);
			if (order == 0)
				return node;
			node = order > 0 ? node->leftNode() : node->rightNode();
		}
		return nullptr;
	}

	V* findValue(const K& key) const
	{
		Node* node = find(key);
		return node != nullptr ? &node->value : nullptr;
	}

	bool contains(const K& key) const { return find(key) != nullptr; }

	// The node of the greatest key not above `key` (ordered lookups such as "the line at this
	// y"); null when every key is above it.
	Node* findFloor(const K& key) const
	{
		Node* node = root();
		Node* best = nullptr;
		while (node != nullptr)
		{
			int order = compareKeys(node->key, key);
			if (order == 0)
				return node;
			if (order < 0)
			{
				best = node;
				node = node->rightNode();
			}
			else
				node = node->leftNode();
		}
		return best;
	}

	// The node of `key`, inserted with a value-initialised value when missing.
	Node* findOrInsert(const K& key) { return findOrInsertKey(key); }
	Node* findOrInsert(K&& key) { return findOrInsertKey(std::move(key)); }

	// String keys given as C strings; the key is built once and moved into a new node.
	Node* findOrInsertCStr(const char* text)
	{
		K key(text);
		return findOrInsertKey(std::move(key));
	}

	Node* findCStr(const char* text) const { return find(K(text)); }

	V& operator[](const K& key) { return findOrInsert(key)->value; }

	void erase(Node* node)
	{
		eraseTreeNode(*this, node);
		zemDelete(node);
		--m_count;
	}

	bool erase(const K& key)
	{
		Node* node = find(key);
		if (node == nullptr)
			return false;
		erase(node);
		return true;
	}

	void clear()
	{
		Node* old = root();
		m_root = nullptr;
		m_count = 0;
		destroySubtree(old);
	}

	// Post-order: both subtrees, then the node with its key and value. Recursion depth is
	// the tree height, at most about 2·log2(count).
	static void destroySubtree(Node* node)
	{
		if (node == nullptr)
			return;
		destroySubtree(node->leftNode());
		destroySubtree(node->rightNode());
		zemDelete(node);
	}

	// Pre-order deep copy: key, value and colour, hung under `parent`.
	static Node* copySubtree(const Node* source, Node* parent)
	{
		if (source == nullptr)
			return nullptr;
		Node* node = zemNew<Node>(source->key, source->value);
		node->colour = source->colour;
		node->parent = parent;
		node->left = copySubtree(source->leftNode(), node);
		node->right = copySubtree(source->rightNode(), node);
		return node;
	}

private:
	template <typename KeyArg>
	Node* findOrInsertKey(KeyArg&& key)
	{
		const K& lookup = key;
		Node* parent = nullptr;
		Node* node = root();
		int order = 0;
		while (node != nullptr)
		{
			order = compareKeys(node->key, lookup);
			if (order == 0)
				return node;
			parent = node;
			node = order > 0 ? node->leftNode() : node->rightNode();
		}

		Node* added = zemNew<Node>(std::forward<KeyArg>(key));
		++m_count;
		added->parent = parent;
		if (parent == nullptr)
		{
			added->colour = CTreeNodeBase::kBlack;
			m_root = added;
			return added;
		}
		if (order > 0)
			parent->left = added;
		else
			parent->right = added;
		balanceAfterInsert(*this, added, parent);
		return added;
	}
};

} // namespace zem

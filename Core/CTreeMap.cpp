/*
 * Walks and rebalances the untyped nodes of a red-black tree, leaving key comparison, allocation
 * and the count to the caller. Between operations no red node has a red child, and all paths from
 * a node down to null hold equally many black nodes. Insertion repairs the first rule after a red
 * node is linked; eraseTreeNode repairs the second when a black position is lost. Rotations change
 * links but neither colours nor key order.
 */
#include "Core/CTreeMap.h"

namespace zem {

namespace {

using Node = CTreeNodeBase;

// A null link counts as black, so callers may pass missing children and uncles.
bool isRed(const Node* node)
{
	return node != nullptr && node->colour == Node::kRed;
}

bool isBlack(const Node* node)
{
	return !isRed(node);
}

} // namespace

CTreeNodeBase* CTreeMapBase::leftmost(CTreeNodeBase* node)
{
	if (node != nullptr)
		while (node->left != nullptr)
			node = node->left;
	return node;
}

CTreeNodeBase* CTreeMapBase::rightmost(CTreeNodeBase* node)
{
	if (node != nullptr)
		while (node->right != nullptr)
			node = node->right;
	return node;
}

CTreeNodeBase* CTreeMapBase::successor(CTreeNodeBase* node)
{
	if (node->right != nullptr)
		return leftmost(node->right);
	// Climbs until it leaves a left subtree; that parent is the next key. With root 2 over 1 and
	// 3, 1 leads to 2, and 3 climbs past the root to null.
	while (node->parent != nullptr && node == node->parent->right)
		node = node->parent;
	return node->parent;
}

CTreeNodeBase* CTreeMapBase::predecessor(CTreeNodeBase* node)
{
	if (node->left != nullptr)
		return rightmost(node->left);
	while (node->parent != nullptr && node == node->parent->left)
		node = node->parent;
	return node->parent;
}

void CTreeMapBase::replaceChild(CTreeMapBase& map, Node* parent, Node* from, Node* to)
{
	if (parent == nullptr)
		map.m_root = to;
	else if (parent->left == from)
		parent->left = to;
	else
		parent->right = to;
}

void CTreeMapBase::rotateLeft(CTreeMapBase& map, Node* node)
{
	Node* child = node->right;
	node->right = child->left;
	if (child->left != nullptr)
		child->left->parent = node;
	child->parent = node->parent;
	// Must run before node->parent is overwritten below, since it finds the link to change through
	// the old parent.
	replaceChild(map, node->parent, node, child);
	child->left = node;
	node->parent = child;
}

void CTreeMapBase::rotateRight(CTreeMapBase& map, Node* node)
{
	Node* child = node->left;
	node->left = child->right;
	if (child->right != nullptr)
		child->right->parent = node;
	child->parent = node->parent;
	replaceChild(map, node->parent, node, child);
	child->right = node;
	node->parent = child;
}

void CTreeMapBase::balanceAfterInsert(CTreeMapBase& map, Node* node, Node* parent)
{
	while (isRed(parent))
	{
		Node* grand = parent->parent; // a red node is never the root
		bool parentIsLeft = parent == grand->left;
		Node* uncle = parentIsLeft ? grand->right : grand->left;
		if (isRed(uncle))
		{
			// Recolouring keeps the black counts equal but may leave grand red under a red parent,
			// so the check resumes two levels up.
			parent->colour = Node::kBlack;
			uncle->colour = Node::kBlack;
			grand->colour = Node::kRed;
			node = grand;
			parent = node->parent;
			continue;
		}
		if (parentIsLeft)
		{
			if (node == parent->right)
			{
				// Turns an inner grandchild into an outer one. For grand 10, parent 5 and node 7,
				// this puts 7 above 5; the rotation at grand then leaves 7 over 5 and 10.
				rotateLeft(map, parent);
				node = parent;
				parent = node->parent;
			}
			rotateRight(map, grand);
		}
		else
		{
			if (node == parent->left)
			{
				rotateRight(map, parent);
				node = parent;
				parent = node->parent;
			}
			rotateLeft(map, grand);
		}
		parent->colour = Node::kBlack;
		grand->colour = Node::kRed;
		break;
	}
	map.m_root->colour = Node::kBlack;
}

void CTreeMapBase::eraseTreeNode(CTreeMapBase& map, Node* node)
{
	// `removed` is the position that leaves the tree: the node itself, or its in-order
	// successor's old place when the successor is relinked into the node's place.
	Node* child;
	// Kept separately because child may be null and then cannot tell where the gap is.
	Node* childParent;
	std::int32_t removedColour;
	if (node->left != nullptr && node->right != nullptr)
	{
		// Being leftmost, next has no left child, so only its right child needs a new place.
		Node* next = leftmost(node->right);
		child = next->right;
		if (next == node->right)
		{
			childParent = next;
		}
		else
		{
			childParent = next->parent;
			childParent->left = child;
			if (child != nullptr)
				child->parent = childParent;
			next->right = node->right;
			node->right->parent = next;
		}
		next->left = node->left;
		node->left->parent = next;
		replaceChild(map, node->parent, node, next);
		next->parent = node->parent;
		// next takes over the node's colour, so the colour missing from the tree is the one next
		// had at its old place.
		removedColour = next->colour;
		next->colour = node->colour;
	}
	else
	{
		child = node->left != nullptr ? node->left : node->right;
		childParent = node->parent;
		if (child != nullptr)
			child->parent = childParent;
		replaceChild(map, childParent, node, child);
		removedColour = node->colour;
	}
	node->left = node->right = node->parent = nullptr;
	if (removedColour == Node::kBlack)
		balanceAfterErase(map, child, childParent);
}

// `node` (possibly null) carries one black too few against its sibling's side.
void CTreeMapBase::balanceAfterErase(CTreeMapBase& map, Node* node, Node* parent)
{
	while (node != map.m_root && isBlack(node))
	{
		if (node == parent->left)
		{
			Node* sibling = parent->right;
			if (isRed(sibling))
			{
				// Gives the node a black sibling, so that the cases below apply.
				sibling->colour = Node::kBlack;
				parent->colour = Node::kRed;
				rotateLeft(map, parent);
				sibling = parent->right;
			}
			if (isBlack(sibling->left) && isBlack(sibling->right))
			{
				// Takes one black from the sibling's side too, which moves the shortage up to
				// parent; a red parent ends the loop and is blackened.
				sibling->colour = Node::kRed;
				node = parent;
				parent = node->parent;
				continue;
			}
			if (isBlack(sibling->right))
			{
				// Moves the red child to the far side, where the final rotation needs it.
				sibling->left->colour = Node::kBlack;
				sibling->colour = Node::kRed;
				rotateRight(map, sibling);
				sibling = parent->right;
			}
			// This rotation gives the short side its missing black and keeps the colour at the
			// top, so nothing above changes.
			sibling->colour = parent->colour;
			parent->colour = Node::kBlack;
			sibling->right->colour = Node::kBlack;
			rotateLeft(map, parent);
		}
		else
		{
			// Mirror of the branch above, with left and right exchanged.
			Node* sibling = parent->left;
			if (isRed(sibling))
			{
				sibling->colour = Node::kBlack;
				parent->colour = Node::kRed;
				rotateRight(map, parent);
				sibling = parent->left;
			}
			if (isBlack(sibling->left) && isBlack(sibling->right))
			{
				sibling->colour = Node::kRed;
				node = parent;
				parent = node->parent;
				continue;
			}
			if (isBlack(sibling->left))
			{
				sibling->right->colour = Node::kBlack;
				sibling->colour = Node::kRed;
				rotateLeft(map, sibling);
				sibling = parent->left;
			}
			sibling->colour = parent->colour;
			parent->colour = Node::kBlack;
			sibling->left->colour = Node::kBlack;
			rotateRight(map, parent);
		}
		// Ends the loop, as the shortage is settled.
		node = map.m_root;
	}
	// Null here means the last node was erased.
	if (node != nullptr)
		node->colour = Node::kBlack;
}

} // namespace zem

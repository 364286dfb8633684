/*
 * Finds entries by C string, walking the tree with an order that must match the one it was built
 * with, or existing names would be missed.
 */
#include "Core/CAttrMap.h"

#include <cstring>

namespace zem {

int CAttrMap::compareName(const CString& key, const char* name)
{
	if (!key.isWide())
		return std::strcmp(key.c_str(), name);
	const char32_t* chars = key.wideChars();
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
	int i = 0;
	for (; i < key.length() && bytes[i] != 0; ++i)
		if (chars[i] != bytes[i])
			return chars[i] < bytes[i] ? -1 : 1;
	// One text has ended: key "ab" against name "abc" gives 0 - 1 = -1, equal ends give 0.
	return int(bytes[i] == 0 && i < key.length()) - int(bytes[i] != 0);
}

CAttrMap::Node* CAttrMap::findCStr(const char* name) const
{
	Node* node = root();
	while (node != nullptr)
	{
		int order = compareName(node->key, name);
		if (order == 0)
			return node;
		node = order > 0 ? node->leftNode() : node->rightNode();
	}
	return nullptr;
}

CAttrMap::Node* CAttrMap::findOrInsertCStr(const char* name)
{
	if (Node* node = findCStr(name))
		return node;
	return CTreeMap::findOrInsertCStr(name);
}

} // namespace zem

/*
 * Checks how three kinds of definition element are read from XML: a parameter allocation, a list
 * of parameter remappings and a shared storage. Each case wraps one element in a root object,
 * loads it and compares the first line of the load error, and the element's fields are looked at
 * only when that error is empty. The root is released at the end of each case, after the last use
 * of the element found in it.
 */
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamSharedStorage.h"
#include "Core/CAppData.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The first line of the load error of one element inside a root, and the element itself.
template <typename T>
T* loadOne(const std::string& name, const std::string& element, std::string& error, CObject*& root)
{
	// The name becomes part of the document's path, and callers number their cases so that each
	// load has a path of its own.
	root = zem_test::loadTree("test/paramdefs/" + name + ".xml", "<core:object>" + element + "</core:object>", error);
	// The element under test has to be named "d". The result is null when there is no such object
	// or it is of another type. The root goes back to the caller, who must release it whether or
	// not the load failed.
	return dynamic_cast<T*>(root->findObject(CString("d")));
}

Pairs pairsOf(const CAudioParamRemapDef& def)
{
	// The pairs keep the order of the definition, which the comparison with the expected list
	// depends on.
	Pairs pairs;
	for (const CAudioParamRemapDef::CPair* pair : def.remaps)
		pairs.emplace_back(pair->origName.toNarrow().c_str(), pair->newName.toNarrow().c_str());
	return pairs;
}

} // namespace

TEST(CAudioParamAllocDef, ReadsIndexAndFlags)
{
	struct Case
	{
		const char* attrs;
		const char* error;
		int index;
		bool allGroups;
	};
	// A missing index means 0, whereas a negative one is refused and quoted in the message
	// together with the parameter's name.
	const Case cases[] = {
		{"param-name='gain' index='-1'", "Invalid parameter's 'gain' index '-1' specified.", 0, false},
		{"param-name='gain'", "", 0, false},
		{"param-name='freq' index='3' use-all-groups='true'", "", 3, true},
		{"index='1'", "Invalid parameter name specified.", 0, false},
	};
	int n = 0;
	for (const Case& c : cases)
	{
		std::string error;
		CObject* root = nullptr;
		auto* def = loadOne<CAudioParamAllocDef>(
			"alloc" + std::to_string(n++), std::string("<audio:param-alloc name='d' ") + c.attrs + "/>", error, root);
		EXPECT_EQ(error, c.error) << c.attrs;
		if (error.empty() && def != nullptr)
		{
			EXPECT_EQ(def->index, c.index);
			EXPECT_EQ(def->useAllGroups, c.allGroups);
			EXPECT_FALSE(def->useAllElements);
			EXPECT_FALSE(def->isSmoothUpdate);
		}
		root->release();
	}
}

TEST(CAudioParamRemapDef, SplitsContentIntoPairs)
{
	struct Case
	{
		const char* element;
		const char* error;
		Pairs pairs;
	};
	// With semicolons, blanks around the equals sign are allowed. Without them blanks part the
	// pairs, so "a=b c=d" is read as two pairs but "a = b c = d" is refused. A second equals sign
	// or an empty right side refuses the whole text. The orig and new attributes form a pair ahead
	// of those in the content, and orig without new adds none.
	const Case cases[] = {
		{"<audio:param-remap name='d' orig='x'/>", "No remappings defined.", {}},
		{"<audio:param-remap name='d'>a = b c = d</audio:param-remap>", "Invalid remapping string 'a = b c = d' defined.", {}},
		{"<audio:param-remap name='d'>a=b c=d</audio:param-remap>", "", {{"a", "b"}, {"c", "d"}}},
		{"<audio:param-remap name='d'>a = b; c = d;</audio:param-remap>", "", {{"a", "b"}, {"c", "d"}}},
		{"<audio:param-remap name='d'>a = b = c;</audio:param-remap>", "Invalid remapping string 'a = b = c;' defined.", {}},
		{"<audio:param-remap name='d'>a=</audio:param-remap>", "Invalid remapping string 'a=' defined.", {}},
		{"<audio:param-remap name='d' orig='o' new='^io-params.n'>group-solo = ^io-params.channel-group-solo;</audio:param-remap>",
			"", {{"o", "^io-params.n"}, {"group-solo", "^io-params.channel-group-solo"}}},
	};
	int n = 0;
	for (const Case& c : cases)
	{
		std::string error;
		CObject* root = nullptr;
		auto* def = loadOne<CAudioParamRemapDef>("remap" + std::to_string(n++), c.element, error, root);
		EXPECT_EQ(error, c.error) << c.element;
		if (error.empty())
		{
			ASSERT_NE(def, nullptr);
			EXPECT_EQ(pairsOf(*def), c.pairs) << c.element;
		}
		root->release();
	}
}

TEST(CAudioParamSharedStorage, StorageTypeIsExact)
{
	struct Case
	{
		const char* attrs;
		const char* error;
		CAppData* store;
	};
	// Storage types are matched with case, so "Local" is refused just like an empty text. The
	// parameter name and the data name are both required.
	const Case cases[] = {
		{"param='p' data-name='k' storage-type='Local'", "Invalid storage type \"Local\" specified.", nullptr},
		{"param='p' data-name='k' storage-type=''", "Invalid storage type \"\" specified.", nullptr},
		{"param='p' data-name='k' storage-type='local'", "", CAppData::getLocalScope()},
		{"param='p' data-name='k' storage-type='group'", "", CAppData::getGroupScope()},
		{"param='p' data-name='k' storage-type='global'", "", CAppData::getGlobalScope()},
		{"data-name='k' storage-type='local'", "Invalid parameter name specified.", nullptr},
		{"param='p' storage-type='local'", "Invalid shared data name specified.", nullptr},
	};
	int n = 0;
	for (const Case& c : cases)
	{
		std::string error;
		CObject* root = nullptr;
		auto* def = loadOne<CAudioParamSharedStorage>(
			"shared" + std::to_string(n++), std::string("<audio:param-shared-storage name='d' ") + c.attrs + "/>", error, root);
		EXPECT_EQ(error, c.error) << c.attrs;
		if (error.empty())
		{
			ASSERT_NE(def, nullptr);
			// The definition refers to the scope object itself, so the pointers are compared.
			EXPECT_EQ(def->store, c.store);
			EXPECT_EQ(*def->dataName, "k");
			EXPECT_EQ(*def->paramName, "p");
		}
		root->release();
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

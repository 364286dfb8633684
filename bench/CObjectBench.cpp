/*
 * Times path lookup, child lookup, and building and releasing trees of 10,000 CObjects below a
 * root. Children are created through the creator registered as "core:object", so
 * registerObjectTag() has to run before the first addChild(). Siblings given the same name are
 * told apart by a "#n" suffix, which the lookup paths rely on. A tree is given up by releasing its
 * root alone.
 */
#include "Core/CObject.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CErrorChain;
using zem::CObject;
using zem::CString;

namespace {

constexpr int kGroups = 100;
constexpr int kItemsPerGroup = 99; // with the groups: 10,000 objects

void registerObjectTag()
{
	// buildTree() comes through here for each tree, and the flag limits the registration to the
	// first call.
	static bool done = false;
	if (done)
		return;
	done = true;
	zem::CClassDescriptor* descriptor = zem::CClassRegistry::addDescriptor();
	CObject::registerHandlers(*descriptor);
	CErrorChain::logAndRelease(CObject::registerCreator(CString("core:object"), &CObject::create, descriptor));
}

CObject* addChild(CObject* parent, const char* name)
{
	// Starts as null, so a failed addChild() that leaves it alone yields null after the error is
	// logged.
	CObject* child = nullptr;
	CErrorChain::logAndRelease(parent->addChild(CString("core:object"), CString(name), child));
	return child;
}

// "group", "group#1" ... each holding "item", "item#1" ...
CObject* buildTree()
{
	registerObjectTag();
	CObject* root = zem::zemNew<CObject>();
	root->initRoot();
	for (int g = 0; g < kGroups; ++g)
	{
		CObject* group = addChild(root, "group");
		for (int i = 0; i < kItemsPerGroup; ++i)
			addChild(group, "item");
	}
	return root;
}

std::vector<CString> samplePaths()
{
	std::vector<CString> paths;
	for (int n = 0; n < 64; ++n)
	{
		// 37 shares no factor with 100, nor 53 with 99, so the 64 paths name 64 different groups
		// and 64 different item indices in scattered order. For n = 3, g is 111 % 100 = 11 and i
		// is 159 % 99 = 60, giving "group#11.item#60"; n = 0 gives "group.item", as the first of a
		// name has no suffix.
		int g = (n * 37) % kGroups;
		int i = (n * 53) % kItemsPerGroup;
		std::string path = (g == 0 ? std::string("group") : "group#" + std::to_string(g)) + "." +
			(i == 0 ? std::string("item") : "item#" + std::to_string(i));
		paths.emplace_back(path.c_str());
	}
	return paths;
}

} // namespace

static void BM_CObjectFindObjectAbsolute(benchmark::State& state)
{
	CObject* root = buildTree();
	// The search starts at a leaf, while the sample paths begin with a group, a child of the root.
	CObject* from = root->findObject(CString("group#50.item#50"));
	const std::vector<CString> paths = samplePaths();
	std::size_t n = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(from->findObject(paths[n]));
		n = (n + 1) % paths.size();
	}
	state.SetItemsProcessed(state.iterations());
	root->release();
}
BENCHMARK(BM_CObjectFindObjectAbsolute);

static void BM_CObjectFindObjectRelative(benchmark::State& state)
{
	CObject* root = buildTree();
	CObject* from = root->findObject(CString("group#50.item#50"));
	// "^" steps up to the parent, so from group#50.item#50 this names item#17 of the same group.
	const CString sibling("^.item#17");
	for (auto _ : state)
		benchmark::DoNotOptimize(from->findObject(sibling));
	state.SetItemsProcessed(state.iterations());
	root->release();
}
BENCHMARK(BM_CObjectFindObjectRelative);

static void BM_CObjectFindChildAmongTenThousand(benchmark::State& state)
{
	registerObjectTag();
	CObject* root = zem::zemNew<CObject>();
	root->initRoot();
	// 100 * (99 + 1) makes 10,000 direct children, n0 to n9999, so "n7777" is among them.
	for (int i = 0; i < kGroups * (kItemsPerGroup + 1); ++i)
		addChild(root, ("n" + std::to_string(i)).c_str());
	const CString name("n7777");
	for (auto _ : state)
		benchmark::DoNotOptimize(root->findChild(name));
	state.SetItemsProcessed(state.iterations());
	root->release();
}
BENCHMARK(BM_CObjectFindChildAmongTenThousand);

static void BM_CObjectBuildAndReleaseTenThousand(benchmark::State& state)
{
	for (auto _ : state)
		buildTree()->release();
	// Each tree counts as 100 groups plus 9,900 items; the root is left out.
	state.SetItemsProcessed(state.iterations() * kGroups * (kItemsPerGroup + 1));
}
BENCHMARK(BM_CObjectBuildAndReleaseTenThousand);

} // namespace
} // namespace ZEM_UNITY_ID

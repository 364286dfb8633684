#include "Audio/Filters/CAudioFilterGenArray.h"

#include "Audio/CBucketTable.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/Filters/CAudioFilterSerialGenItem.h"
#include "Audio/MIRVO/CMIRVOFilterWorkspace.h"
#include "Audio/MIRVO/MIRVOKernelInfo.h"
#include "support/FilterGenSupport.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CFilterValues;
using zem_test::design;

namespace {

// A tree of generators and arrays; released with the test.
class CGeneratorTree
{
public:
	CGeneratorTree(const std::string& resource, const std::string& xml)
	{
		root = zem_test::loadTree(resource, "<core:object>" + xml + "</core:object>", error);
	}
	~CGeneratorTree() { root->release(); }
	template <typename T>
	T* find(const char* path) const
	{
		return dynamic_cast<T*>(root->findObject(CString(path)));
	}

	std::string error;
	CObject* root = nullptr;
};

} // namespace

TEST(CAudioFilterGenArray, KeyFilterTypes)
{
	zem_test::CConverterTree tree;
	auto* keyFilters = dynamic_cast<CAudioFilterGenArray*>(tree.root->findObject(CString("shared::audio.keyfilters")));
	ASSERT_NE(keyFilters, nullptr);
	// Off, Peaking, Lo-shelf, Hi-shelf, LP12, HP12, LP24, HP24, Bandpass, LP6, HP6.
	const int stages[] = {0, 1, 1, 1, 1, 1, 2, 2, 1, 1, 1};
	CBucketTable context;
	for (int index = 0; index < 11; ++index)
	{
		const auto chain = design(keyFilters->getGenerator(index), CFilterValues::band(1000.0, 6.0, 2.0), 48000.0, &context);
		EXPECT_EQ(chain->stageCount(), stages[index]) << index;
	}
	EXPECT_EQ(keyFilters->getGenerator(11), nullptr);
	// Two identical sections sharing one kernel set.
	const auto lp24 = design(keyFilters->getGenerator(6), CFilterValues::band(1000.0, 0.0, 2.0), 48000.0, &context);
	EXPECT_EQ(lp24->stages[0]->kernelSet, lp24->stages[1]->kernelSet);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(lp24->stages[0]->coeffA[i], lp24->stages[1]->coeffA[i]);
	// Without a context: the same coefficients, no kernels.
	const auto bare = design(keyFilters->getGenerator(6), CFilterValues::band(1000.0, 0.0, 2.0), 48000.0);
	EXPECT_EQ(bare->stages[0]->kernelSet, nullptr);
	EXPECT_EQ(bare->stages[1]->coeffB[1], lp24->stages[1]->coeffB[1]);
	// One workspace under 65535 holds the sets.
	auto* workspace = dynamic_cast<CMIRVOFilterWorkspace*>(context.findWorkspace(CBucketTable::kFilterWorkspaceKey));
	ASSERT_NE(workspace, nullptr);
	EXPECT_EQ(workspace->owner, &context);
	EXPECT_EQ(workspace->kernelSets.count(), 5);
	EXPECT_EQ(workspace->kernelSet(99), nullptr);

	for (const char* path : {"shared::audio.fltarray.std", "shared::audio.fltarray.firlp", "shared::audio.fltarray.hbf-oversample"})
		EXPECT_NE(dynamic_cast<CAudioFilterGenArray*>(tree.root->findObject(CString(path))), nullptr) << path;
}

TEST(CAudioFilterGenArray, ItemsBySlot)
{
	CGeneratorTree tree("test/filters/array.xml",
		"<audio:fltgen-bypass name='a'/><audio:fltgen-lphp1 name='b'/><audio:fltgen-lphp1 name='c' type='1'/>"
		"<audio:fltgen-array name='arr'>"
		"<audio:fltgen-array-item index='2' fltgen='^^b'/><audio:fltgen-array-item index='0' fltgen='^^a'/>"
		"<audio:fltgen-array-item index='-1' fltgen='^^a'/><audio:fltgen-array-item index='2' fltgen='^^c'/>"
		"</audio:fltgen-array>");
	ASSERT_EQ(tree.error, "");
	auto* array = tree.find<CAudioFilterGenArray>("arr");
	ASSERT_NE(array, nullptr);
	EXPECT_EQ(array->getGenerator(0), tree.find<CAudioFilterGen>("a"));
	EXPECT_EQ(array->getGenerator(2), tree.find<CAudioFilterGen>("c"));
	for (int missing : {1, 3, -1})
		EXPECT_EQ(array->getGenerator(missing), nullptr) << missing;
}

TEST(CAudioFilterGenArray, ItemErrors)
{
	CGeneratorTree orphan("test/filters/orphan.xml", "<audio:fltgen-array-item fltgen='x'/>");
	EXPECT_EQ(orphan.error, "CAudioFilterGenArray class parent expected.");
	CGeneratorTree missing("test/filters/missing.xml",
		"<audio:fltgen-array name='arr'><audio:fltgen-array-item fltgen='^^nothing'/></audio:fltgen-array>");
	EXPECT_NE(missing.error.find("non-existent object"), std::string::npos) << missing.error;
	CGeneratorTree serial("test/filters/serial.xml",
		"<audio:fltgen-serial name='s'><audio:fltgen-serial-item/></audio:fltgen-serial>");
	EXPECT_NE(serial.error, "");
}

// Serial items adjust the values by position before their generator sees them.
TEST(CAudioFilterGenArray, SerialItemsAdjustByPosition)
{
	CGeneratorTree tree("test/filters/adjust.xml",
		"<audio:fltgen-rbj name='peak' type='6'/>"
		"<audio:fltgen-serial name='s'>"
		"<audio:fltgen-serial-item fltgen='^^peak' adjust='1.0,1.0,0.924825'/>"
		"<audio:fltgen-serial-item fltgen='^^peak' adjust='2,,x' adjust-pow='1,2'/>"
		"<audio:fltgen-serial-item fltgen='^^peak'/>"
		"</audio:fltgen-serial>");
	ASSERT_EQ(tree.error, "");
	auto* serial = tree.find<CAudioFilterSerialGen>("s");
	ASSERT_NE(serial, nullptr);
	ASSERT_EQ(serial->items.count(), 3);
	EXPECT_EQ(serial->items[1]->adjust.count(), 2);
	EXPECT_EQ(serial->items[1]->adjust[1], 1.0);
	const CFilterValues values({{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.0}});
	const auto chain = design(serial, values, 48000.0);
	ASSERT_EQ(chain->stageCount(), 3);
	const auto* peak = tree.find<CAudioFilterGen>("peak");
	const auto expected = {design(peak, CFilterValues({{"freq", 1000.0}, {"gain", 2.0}, {"bw", 0.924825}}), 48000.0),
		design(peak, CFilterValues({{"freq", 2000.0}, {"gain", 4.0}, {"bw", 1.0}}), 48000.0), design(peak, values, 48000.0)};
	int i = 0;
	for (const auto& one : expected)
	{
		for (int k = 0; k < 3; ++k)
			EXPECT_EQ(chain->stages[i]->coeffA[k], one->stages[0]->coeffA[k]) << i;
		++i;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParamUndo.h"
#include "Core/CAppData.h"
#include "Core/CTypeCode.h"
#include "Core/CUpdateListener.h"
#include "support/ByteMutation.h"
#include "support/LogCapture.h"
#include "support/ParamRegistryFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zem;
using zem_test::CRegistryInstance;
using zem_test::text;

namespace {

class CAudioParamRegistryTest : public zem_test::CParamRegistryFixture
{
};

// Counts the registry's own updates ({sender, key 0}).
class CRegistryListener : public CUpdateListener
{
public:
	explicit CRegistryListener(CAudioParamRegistry* registry) { setNotifier(registry, nullptr); }
	~CRegistryListener() override { setNotifier(nullptr); }
	void onUpdate(const CUpdateInfo* info) override
	{
		++count;
		lastSender = info->sender;
	}
	int count = 0;
	const void* lastSender = nullptr;
};

std::vector<std::string> programNames(CAudioParamRegistry* registry)
{
	std::vector<std::string> names;
	for (int i = 0; i < registry->getProgramCount(); ++i)
		names.push_back(text(registry->getProgramName(i)));
	return names;
}

std::vector<std::string> remapsOf(const CAudioParamRegistry* registry)
{
	std::vector<std::string> result;
	const CAudioParamDefRemaps& remaps = registry->getRemaps();
	for (int i = 0; i < remaps.from.count(); ++i)
		result.push_back(text(*remaps.from[i]) + "=" + text(*remaps.to[i]));
	return result;
}

} // namespace

TEST_F(CAudioParamRegistryTest, DefinitionNameRemapsParseOrFailWithTheWholeText)
{
	struct CCase
	{
		const char* text;
		std::vector<std::string> remaps;
		bool fails;
	};
	const CCase cases[] = {
		{"plugin=audio", {"plugin=audio"}, false},
		{"a=b c=d", {"a=b", "c=d"}, false},
		{"   ", {}, false},
		{"a==b", {"a=b"}, false},
		{"a=b=c", {}, true},
		{"a=", {}, true},
		{"=a", {}, true},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.text);
		zem_test::CLogCapture log;
		CRegistryInstance instance("", c.text);
		if (c.fails)
		{
			EXPECT_EQ(instance.error, std::string("Invalid remapping string '") + c.text + "' defined.");
			continue;
		}
		ASSERT_EQ(instance.error, "");
		EXPECT_EQ(remapsOf(instance.master), c.remaps);
	}
}

TEST_F(CAudioParamRegistryTest, ClaimsByHierarchyPrefix)
{
	CRegistryInstance instance("");
	ASSERT_EQ(instance.error, "");
	CAudioParamRegistry* master = instance.master;

	CAudioParam* bypass = instance.collector->getParam(CString("plugin.modMain.bypass-enable"));
	EXPECT_EQ(master->findParam(CString("bypass-enable")), bypass);
	EXPECT_FALSE(master->claimParam(instance.collector->getParam(CString("plugin.modMain"))));
	EXPECT_FALSE(master->claimParam(instance.collector->getParam(CString("plugin.modMainX.y"))));
	EXPECT_EQ(master->findParam(CString("X.y")), nullptr);

	CAudioParam* sidechain = instance.param("io-params.sidechain");
	EXPECT_EQ(master->findParam(CString("io-params.sidechain")), sidechain);
	EXPECT_EQ(instance.io->findParam(CString("sidechain")), sidechain);

	// An enumerated registry keeps its parameters from every other registry.
	CAudioParam* power = instance.param("modKespCompressor.triode-params.power");
	EXPECT_EQ(instance.triode->findParam(CString("power")), power);
	EXPECT_EQ(master->findParam(CString("modKespCompressor.triode-params.power")), nullptr);
}

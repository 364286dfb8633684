#include "Audio/CAudioProcessDefBase.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessMB.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/ParamFilters/CAudioParamFilterMultDef.h"
#include "Core/CZemMemAllocator.h"
#include "support/GraphTestFixture.h"
#include "support/ParamCollectorFixture.h"
#include "support/TestTags.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

TEST(CAudioProcessDefBaseInit, ResolvesParameterPaths)
{
	// Names resolve against this path. A plain name is appended, a leading dot is not doubled, '^'
	// steps up to the parent and '/' makes the rest absolute. So '^io-params.in-routing' drops
	// modInRouter and gives plugin.modMain.io-params.in-routing, and an empty name gives the
	// process path itself.
	const CString process("plugin.modMain.modInRouter");
	struct Case
	{
		const char* name;
		const char* full;
	};
	for (const Case& c : {Case{"routing", "plugin.modMain.modInRouter.routing"},
			 Case{"^io-params.in-routing", "plugin.modMain.io-params.in-routing"},
			 Case{"/plugin.modMain.lp-oversampling-enable", "plugin.modMain.lp-oversampling-enable"},
			 Case{".count", "plugin.modMain.modInRouter.count"}, Case{"", "plugin.modMain.modInRouter"},
			 Case{"^", "plugin.modMain"}})
		EXPECT_EQ(CAudioProcessDefBaseInit::resolveParamName(CString(c.name), process), c.full) << c.name;
}

class CAudioProcessDefBaseTest : public zem_test::CParamCollectorFixture
{
};

TEST_F(CAudioProcessDefBaseTest, ReadsTheProcessOptions)
{
	std::string error;
	// A negative shift makes creation itself fail: no definition comes back and the reason arrives
	// through the error string.
	EXPECT_EQ(tree.create<CAudioProcessDefBase>("audio:process-def", {{"stack-index-shift", "-1"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid stack index shift value '-1' specified.");
	struct Case
	{
		const char* mode;
		std::int32_t combo;
	};
	// Mode names are case-sensitive: 'Avg' is not refused but falls back to 0, the same value as
	// an empty mode.
	for (const Case& c : {Case{"avg", 1}, Case{"max", 2}, Case{"Avg", 0}, Case{"", 0}})
	{
		auto* def = tree.create<CAudioProcessDefBase>(
			"audio:process-def", {{"input-combo-mode", c.mode}, {"stack-index-shift", "2"}, {"is-comp-input", "true"}});
		ASSERT_NE(def, nullptr);
		EXPECT_EQ(def->inputComboMode, c.combo) << c.mode;
		EXPECT_EQ(def->stackIndexShift, 2);
		EXPECT_TRUE(def->isCompInput);
		EXPECT_EQ(def->bypassStateId, 0);
	}
}

// Filters resolve their names against the process (and group prefix); a failing set-up
// comes back with the node's location.
TEST_F(CAudioProcessDefBaseTest, ProcessCreatesItsParameterFilters)
{
	realParam("plugin.mod.a", "2");
	realParam("plugin.mod.g.b", "3");
	realParam("plugin.out", "0", "0", "100");
	CAudioProcessContext context{env, nullptr, collector};
	const CString name("plugin.mod");
	CAudioProcessBase process;
	// Both members are pointers set by hand, as no instantiate call does it here. The name and
	// context are declared before the process, so they outlive it.
	process.fullName = &name;
	process.context = &context;
	// The source list is split at commas and each entry resolved on its own, giving plugin.mod.a
	// and plugin.mod.g.b, while the leading '/' keeps the destination free of the process path.
	auto* mult = tree.create<CAudioParamFilterMultDef>("audio:param-filter-mult", {{"src", "a,.g.b"}, {"dst", "/plugin.out"}});
	ASSERT_NE(mult, nullptr);
	EXPECT_EQ(zem_test::takeFirstLine(process.createParamFilter(*mult, CString())), "");
	EXPECT_EQ(process.ownedFilters.count(), 1);
	// The product 2 * 3 = 6 is already in the destination once the filter is created; no block has
	// to be processed first.
	EXPECT_EQ(*collector->getParam(CString("plugin.out"))->currentValues.getElement(0, 0), 6.0);

	auto* bad = tree.create<CAudioParamFilterMultDef>("audio:param-filter-mult", {{"src", "a"}, {"dst", "x,y,z,w"}});
	// The definition with four destinations still loads; the failure comes only when the process
	// sets the filter up.
	ASSERT_NE(bad, nullptr);
	CErrorChain* error = process.createParamFilter(*bad, CString(".g"));
	ASSERT_NE(error, nullptr);
	CString text;
	CErrorChain::takeText(error, text, true);
	EXPECT_NE(std::string(text.toNarrow().c_str()).find("Audio/CAudioProcessBase"), std::string::npos) << text.toNarrow().c_str();
	EXPECT_NE(std::string(text.toNarrow().c_str()).find("302"), std::string::npos);
	// The failed filter is not kept, so only the first one is still owned.
	EXPECT_EQ(process.ownedFilters.count(), 1);
}

// Only global definitions become parameters, under the process name and their group.
TEST_F(CAudioProcessDefBaseTest, CreatesGlobalParametersOnly)
{
	const std::string param = "converter='shared::audio.paramcvt.real' element-size='1' min-values='0' max-values='1' def-values='0.25'";
	std::string error;
	CObject* root = zem_test::loadTree("test/processdef/params.xml",
		"<core:object><audio:process-def name='modMain'><core:object name='io-params'><audio:param name='g' is-global='true' "
			+ param + "/><audio:param name='l' " + param + "/></core:object><audio:param name='top' is-storable='true' " + param
			+ "/><audio:param-alloc param-name='top' index='2'/></audio:process-def></core:object>",
		error);
	EXPECT_EQ(error, "");
	auto* def = dynamic_cast<CAudioProcessDefBase*>(root->findObject(CString("modMain")));
	ASSERT_NE(def, nullptr);
	// Parameters nested in the io-params group count too: g, l and top.
	EXPECT_EQ(def->params.count(), 3);
	ASSERT_NE(def->allocsByIndex.findValue(2), nullptr);
	// The remap has to be in place before createParams, so that a definition wrongly made for top
	// would show up under plugin.elsewhere.
	collector->addRemap(CString("plugin.modMain.top"), CString("plugin.elsewhere"));
	def->createParams(CString("plugin.modMain"), collector);
	EXPECT_NE(collector->getParam(CString("plugin.modMain.io-params.g"))->getInfo(), nullptr);
	// getParam hands back an object even for a name without a definition; a null getInfo is what
	// tells the two apart.
	EXPECT_EQ(collector->getParam(CString("plugin.modMain.io-params.l"))->getInfo(), nullptr);
	EXPECT_EQ(collector->getParam(CString("plugin.elsewhere"))->getInfo(), nullptr);
	EXPECT_EQ(*collector->getParam(CString("plugin.modMain.io-params.g"))->currentValues.getElement(0, 0), 0.25);
	root->release();
}

namespace {

// Counts what instantiation does to it; the count of live ones shows deletions.
class CCountingProcess : public CAudioProcessBase
{
public:
	CCountingProcess() { ++live; }
	~CCountingProcess() override { --live; }
	CErrorChain* init() override
	{
		++inits;
		return nullptr;
	}
	// Only records the call; the base class binding does not run.
	void bindParams() override { isBound = true; }

	// Static, so that it can still be read after the instances are gone.
	static inline int live = 0;
	int inits = 0;
	bool isBound = false;
};

class CCountingDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override { return zemNew<CCountingProcess>(); }
};

} // namespace

TEST_F(CAudioProcessDefBaseTest, InstantiationNamesBindsAndReplaces)
{
	// The tag must be registered before the tree is loaded, since the XML below uses it.
	zem_test::registerTag("test:counting-def", &zem_test::createObject<CCountingDef>, nullptr);
	const std::string param = "converter='shared::audio.paramcvt.real' element-size='1' min-values='0' max-values='1' def-values='0.25'";
	std::string error;
	CObject* root = zem_test::loadTree("test/processdef/instantiate.xml",
		"<core:object><test:counting-def name='mod' stack-index-shift='2'><core:object name='io-params'><audio:param name='g' "
		"is-global='true' "
			+ param + "/></core:object><audio:param-remap name='r'>/plugin.x=^shared-in</audio:param-remap></test:counting-def></core:object>",
		error);
	ASSERT_EQ(error, "");
	auto* def = dynamic_cast<CCountingDef*>(root->findObject(CString("mod")));
	ASSERT_NE(def, nullptr);
	CAudioProcessContext context{env, nullptr, collector};
	CAudioBufferCache* cache = nullptr;
	// The names are passed by address, so they must stay alive as long as the processes that carry
	// them.
	const CString first("plugin.a.mod"), second("plugin.b.mod"), copy("plugin.a.mod.copy");
	CAudioProcessBase* slotA = nullptr;
	CAudioProcessBase* slotB = nullptr;
	ASSERT_EQ(CAudioProcessDefBase::instantiate(def, slotA, &first, &context, 1, 1, cache, false, false), nullptr);
	auto* a = dynamic_cast<CCountingProcess*>(slotA);
	ASSERT_NE(a, nullptr);
	// The index 1 passed in plus the definition's stack-index-shift of 2 gives 3; the group is not
	// shifted.
	EXPECT_EQ(a->element, 3);
	EXPECT_EQ(a->group, 1);
	EXPECT_EQ(a->inits, 1);
	EXPECT_TRUE(a->isBound);
	EXPECT_EQ(a->name(), first);
	EXPECT_NE(collector->getParam(CString("plugin.a.mod.io-params.g"))->getInfo(), nullptr);

	// '^shared-in' is resolved per process: from plugin.a.mod it steps up to plugin.a.
	EXPECT_EQ(collector->getRemappedParam(CString("plugin.x")), collector->getParam(CString("plugin.a.shared-in")));

	// The same resolved remap from a second process takes the later target and counts two uses.
	ASSERT_EQ(CAudioProcessDefBase::instantiate(def, slotB, &second, &context, 0, 0, cache, false, false), nullptr);
	EXPECT_EQ(collector->getRemappedParam(CString("plugin.x")), collector->getParam(CString("plugin.b.shared-in")));

	// A copy skips the parameters; the slot's former process is deleted.
	EXPECT_EQ(CCountingProcess::live, 2);
	ASSERT_EQ(CAudioProcessDefBase::instantiate(def, slotB, &copy, &context, 0, 0, cache, true, false), nullptr);
	// The copy adds one and the replaced process in slotB takes one away, so the count stays at 2.
	EXPECT_EQ(CCountingProcess::live, 2);
	// Deleting the second process gave up only its own use of the remap; the first process still
	// holds one.
	EXPECT_TRUE(collector->isRemapped(CString("plugin.x")));
	EXPECT_EQ(collector->getParam(CString("plugin.a.mod.copy.io-params.g"))->getInfo(), nullptr);
	EXPECT_TRUE(slotB->isCopy);

	zemDelete(slotA);
	zemDelete(slotB);
	EXPECT_EQ(CCountingProcess::live, 0);
	// The remap goes away with the last process that used it.
	EXPECT_FALSE(collector->isRemapped(CString("plugin.x")));
	root->release();
}

namespace {

class CAudioProcessDefBaseKindTest : public zem_test::CGraphTestFixture
{
};

} // namespace

// Multiband comes before stacked; copies and bands are of the definition's own kind.
TEST_F(CAudioProcessDefBaseKindTest, InstantiationChoosesTheKind)
{
	const std::string split = "multiband-freq-param='f' multiband-count-param='n' multiband-lp='^lp'";
	// Both flags are set on m, so the result depends on which one is checked first.
	EXPECT_NE(dynamic_cast<CAudioProcessMB*>(instantiate("<test:pass name='lp'/><test:pass name='m' is-multiband='true' "
															 "is-stacked='true' "
			+ split + "/>", "m")), nullptr);
	EXPECT_NE(dynamic_cast<CAudioProcessStack*>(instantiate("<test:pass name='s' is-stacked='true'/>", "s")), nullptr);
	const auto* def = dynamic_cast<const CAudioProcessDefBase*>(root->findObject(CString("s")));
	CAudioProcessBase* copy = nullptr;
	// With the copy flag set, the stacked definition yields its plain process; otherwise each copy
	// would be a stack again.
	EXPECT_EQ(CAudioProcessDefBase::instantiate(def, copy, &name, &context, 0, 0, &cache, true, false), nullptr);
	EXPECT_NE(dynamic_cast<CAudioProcessTerminalBase*>(copy), nullptr);
	zemDelete(copy);
}

} // namespace
} // namespace ZEM_UNITY_ID

// The shared display range: attribute changes with the change test, and ranges that follow UI
// parameters (both ends, or one parameter's display range).
#include "UI/CMinMax.h"

#include "support/ErrorText.h"
#include "support/UIParamTree.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CUIParamTree;

// "p.lo" and "p.hi" (-100..100, at -20 and 5) and "p.range" (-60..12) are described; "p.off" never
// is, so its UI parameters stay inactive. "p.back" runs backwards, 10 down to -10.
const std::string kBridges = zem_test::bridgeXml("lo-bridge", "p.lo") + zem_test::bridgeXml("hi-bridge", "p.hi") +
	zem_test::bridgeXml("range-bridge", "p.range") + zem_test::bridgeXml("back-bridge", "p.back") +
	zem_test::bridgeXml("off-bridge", "p.off");

zem_test::CParamSpec spec(double lo, double hi)
{
	zem_test::CParamSpec made{"P"};
	made.minValues = {lo};
	made.maxValues = {hi};
	return made;
}

std::string uiParam(const char* name, const char* bridge)
{
	return std::string("<ui:ui-param name='") + name + "' bridge='ui." + bridge + "'/>";
}

// The min-max "mm" is made after the tree, so that the counters hear its loading too.
struct CMinMaxTree : CUIParamTree
{
	CMinMaxTree(const std::string& name, const std::string& attrs, const std::string& children)
		: CUIParamTree(name + ".xml", kBridges,
			  "<template name='test:min-max'><ui:min-max " + attrs + ">" + children + "</ui:min-max></template>"
			  "<test:event-counter name='updates'/><test:event-counter name='ready'/>",
			  [](zem_test::CRecordingConnector& connector) {
				  connector.describe("p.lo", spec(-100.0, 100.0), {{-20.0}});
				  connector.describe("p.hi", spec(-100.0, 100.0), {{5.0}});
				  connector.describe("p.range", spec(-60.0, 12.0), {{0.0}});
				  connector.describe("p.back", spec(10.0, -10.0), {{0.0}});
			  })
	{
		CObject* updates = find("updates");
		CObject* ready = find("ready");
		if (updates == nullptr || ready == nullptr)
			return;
		// The root's children have their own name as full name.
		const CString path("mm");
		updates->listenObject(path, CString("min-max-update"), CString("count"));
		ready->listenObject(path, CString("min-max-ready"), CString("count"));
		error = zem_test::takeFirstLine(updates->getParent()->createChild(minMax, CString("test:min-max"), CString("mm"), true));
		if (minMax != nullptr)
			baseline = updateCount();
	}
	int updateCount() const { return find("updates")->getAttrInt("count"); }
	int readyCount() const { return find("ready")->getAttrInt("count"); }
	std::string set(const char* attr, const char* value) const
	{
		return zem_test::takeFirstLine(minMax->setAttr(CString(attr), CString(value), true));
	}

	CMinMax* minMax = nullptr;
	int baseline = 0;
};

TEST(CMinMax, AttributesRaiseAnUpdateOnlyOnARealChange)
{
	CMinMaxTree tree("MinMaxAttrs", "min='-48' max='6' scale-power='1' is-log='true'", "");
	ASSERT_EQ(tree.error, "");
	ASSERT_NE(tree.minMax, nullptr);
	CMinMax& mm = *tree.minMax;
	EXPECT_EQ(tree.readyCount(), 1);
	EXPECT_TRUE(mm.isLog);
	EXPECT_EQ(mm.minValue, -48.0);
	EXPECT_EQ(mm.maxValue, 6.0);
	EXPECT_EQ(mm.scalePower, 1.0);
	// The loader's three attributes each raised one.
	EXPECT_EQ(tree.baseline, 3);

	struct Case
	{
		const char* attr;
		const char* value;
		int raised;
		double expected;
	};
	const Case cases[] = {
		{"max", "12", 1, 12.0},
		{"max", "12", 0, 12.0},
		// 12 + one last-bit step: equal by the change test.
		{"max", "12.000000000000002", 0, 12.0},
		{"scale-power", "2", 1, 2.0},
		{"min", "abc", 1, 0.0},
		{"min", "abc", 0, 0.0},
	};
	for (const Case& c : cases)
	{
		const int before = tree.updateCount();
		ASSERT_EQ(tree.set(c.attr, c.value), "") << c.attr << " " << c.value;
		EXPECT_EQ(tree.updateCount() - before, c.raised) << c.attr << " " << c.value;
		const double actual = std::string(c.attr) == "max" ? mm.maxValue : std::string(c.attr) == "min" ? mm.minValue : mm.scalePower;
		EXPECT_EQ(actual, c.expected) << c.attr << " " << c.value;
	}
	// "is-log" is read once.
	ASSERT_EQ(tree.set("is-log", "false"), "");
	EXPECT_TRUE(mm.isLog);
}

TEST(CMinMax, ChangeTestIgnoresLastBitDifferences)
{
	EXPECT_FALSE(CMinMax::isChanged(1.0, 1.0));
	EXPECT_FALSE(CMinMax::isChanged(1.0, std::nextafter(1.0, 2.0)));
	EXPECT_TRUE(CMinMax::isChanged(1.0, 1.0 + 1e-12));
	EXPECT_FALSE(CMinMax::isChanged(0.0, 0.0));
	EXPECT_TRUE(CMinMax::isChanged(0.0, 1e-300));
}

TEST(CMinMax, BothEndParametersSetTheRange)
{
	CMinMaxTree tree("MinMaxEnds", "min='-48' max='6'", uiParam("ui-param-min", "lo-bridge") + uiParam("ui-param-max", "hi-bridge"));
	ASSERT_EQ(tree.error, "");
	ASSERT_NE(tree.minMax, nullptr);
	CMinMax& mm = *tree.minMax;
	EXPECT_TRUE(mm.isMinActive);
	EXPECT_TRUE(mm.isMaxActive);
	EXPECT_EQ(mm.minValue, -20.0);
	EXPECT_EQ(mm.maxValue, 5.0);
	// One end moves: both are read again, one event.
	int before = tree.updateCount();
	ASSERT_EQ(tree.connector->sendValues("p.hi", 0, 0, {9.0}), "");
	EXPECT_NEAR(mm.maxValue, 9.0, 1e-9);
	EXPECT_EQ(mm.minValue, -20.0);
	EXPECT_EQ(tree.updateCount(), before + 1);
	// The same value again moves nothing.
	before = tree.updateCount();
	ASSERT_EQ(tree.connector->sendValues("p.hi", 0, 0, {9.0}), "");
	EXPECT_EQ(tree.updateCount(), before);
	// One end inactive: the range collapses, once, also when the value read finds the deactivation.
	ASSERT_EQ(tree.connector->sendNoDescription("p.lo"), "");
	ASSERT_EQ(zem_test::takeText(tree.minMax->handleUIParam(tree.param("mm.ui-param-min"), 0, 0)), "");
	EXPECT_FALSE(mm.isMinActive);
	EXPECT_EQ(mm.minValue, 0.0);
	EXPECT_EQ(mm.maxValue, 0.0);
	EXPECT_EQ(tree.updateCount(), before + 1);
}

TEST(CMinMax, OneEndAloneLeavesTheAttributes)
{
	CMinMaxTree tree("MinMaxOneEnd", "min='-9' max='1'", uiParam("ui-param-min", "lo-bridge") + uiParam("other", "hi-bridge"));
	ASSERT_EQ(tree.error, "");
	ASSERT_NE(tree.minMax, nullptr);
	const int before = tree.updateCount();
	ASSERT_EQ(tree.connector->sendValues("p.lo", 0, 0, {-30.0}), "");
	EXPECT_EQ(tree.minMax->minValue, -9.0);
	EXPECT_EQ(tree.minMax->maxValue, 1.0);
	EXPECT_EQ(tree.updateCount(), before);
	EXPECT_EQ(tree.minMax->uiParamMax, nullptr);
}

TEST(CMinMax, RangeParameterGivesTheDisplayRange)
{
	struct Case
	{
		const char* what;
		const char* bridge;
		double min;
		double max;
	};
	const Case cases[] = {
		{"forwards", "range-bridge", -60.0, 12.0},
		{"backwards", "back-bridge", 10.0, -10.0},
		{"inactive", "off-bridge", 0.0, 0.0},
	};
	int made = 0;
	for (const Case& c : cases)
	{
		CMinMaxTree tree("MinMaxRange" + std::to_string(++made), "min='-48' max='6'",
			uiParam("ui-param-param-min-max", c.bridge) + uiParam("ui-param-min", "lo-bridge") + uiParam("ui-param-max", "hi-bridge"));
		ASSERT_EQ(tree.error, "") << c.what;
		ASSERT_NE(tree.minMax, nullptr) << c.what;
		// The inactive one collapses the range at its next update.
		ASSERT_EQ(zem_test::takeText(tree.minMax->updateRange()), "") << c.what;
		EXPECT_EQ(tree.minMax->minValue, c.min) << c.what;
		EXPECT_EQ(tree.minMax->maxValue, c.max) << c.what;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

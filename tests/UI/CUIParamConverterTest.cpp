// The UI parameter converter: a parameter value written into another object's attribute, as an
// integer (rounded half away from zero, negative results skipped on request) or a double.
#include "UI/CUIParamConverter.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "UI/CUIParam.h"
#include "support/ErrorText.h"
#include "support/UIParamTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;
using zem_test::CUIParamTree;

void describeP(CRecordingConnector& connector)
{
	CParamSpec spec{"P"};
	spec.minValues = {-10.0};
	spec.maxValues = {10.0};
	connector.describe("p", spec, {{0.0}});
}

// A converter with the given attributes on parameter "p" into "target".
struct CConverterTree : CUIParamTree
{
	explicit CConverterTree(const std::string& attrs)
		: CUIParamTree("UIParamConverter" + std::to_string(++made) + ".xml", zem_test::bridgeXml("p-bridge", "p"),
			  "<core:object name='target'/><ui:ui-param-converter name='conv' target='^target' " + attrs +
				  "><ui:ui-param name='ui-param' bridge='ui.p-bridge'/></ui:ui-param-converter>",
			  describeP)
	{
		target = find("target");
	}
	// The target's attribute after the parameter took the value, as "int N" or "double X"; it
	// is set to the text "none" before.
	std::string written(double value, const char* attr = "index")
	{
		EXPECT_EQ(zem_test::takeText(target->setAttr(CString(attr), CString("none"), true)), "");
		EXPECT_EQ(connector->sendValues("p", 0, 0, {value}), "");
		zem::CAttrValue* stored = target->getAttrs().findValue(CString(attr));
		if (stored->type() == zem::CAttrValue::kInt)
			return "int " + std::to_string(stored->getInt());
		if (stored->type() == zem::CAttrValue::kDouble)
		{
			char number[32];
			std::snprintf(number, sizeof number, "%g", stored->getDouble());
			return std::string("double ") + number;
		}
		return zem_test::text(stored->getString());
	}

	static inline int made = 0;
	zem::CObject* target = nullptr;
};

TEST(CUIParamConverter, WritesTheValueAsAnIntegerOrADouble)
{
	struct CCase
	{
		const char* attrs;
		double value;
		const char* written;
	};
	const CCase cases[] = {
		{"attr='index' incr='1' is-integer='true'", 2.5, "int 4"},
		{"attr='index' incr='1' is-integer='true'", 2.4, "int 3"},
		{"attr='index' incr='1' is-integer='true'", -0.5, "int 0"},
		{"attr='index' incr='1' is-integer='true'", -2.5, "int -2"},
		{"attr='index' incr='1' is-integer='true' is-ignore-negative='true'", -3.0, "none"},
		{"attr='index' incr='3' is-integer='true' is-ignore-negative='true'", -3.0, "int 0"},
		{"attr='index' incr='0.5'", 0.25, "double 0.75"},
		{"attr='index' incr='1' is-ignore-negative='true'", -3.0, "double -2"},
		{"attr='index' is-integer='true'", 7.0, "int 7"},
	};
	for (const CCase& c : cases)
	{
		CConverterTree tree(c.attrs);
		ASSERT_EQ(tree.error, "") << c.attrs;
		EXPECT_EQ(tree.written(c.value), c.written) << c.attrs << " " << c.value;
	}
}

// Nothing is cached: a new attribute name, increment or target counts at the next change.
TEST(CUIParamConverter, ReadsTargetAttributeAndIncrementAtEveryChange)
{
	CConverterTree tree("attr='index' incr='1' is-integer='true'");
	ASSERT_EQ(tree.error, "");
	// The first full update wrote the parameter's value when the UI parameter arrived.
	EXPECT_EQ(tree.written(1.0), "int 2");
	zem::CObject* conv = tree.find("conv");
	ASSERT_EQ(zem_test::takeText(conv->setAttr(CString("attr"), CString("other"), true)), "");
	ASSERT_EQ(zem_test::takeText(conv->setAttr(CString("incr"), CString("10"), true)), "");
	EXPECT_EQ(tree.written(2.0, "other"), "int 12");
	EXPECT_EQ(tree.target->getAttrInt("index"), 2) << "the old attribute is left alone";

	// A target that names nothing comes back to the UI parameter as an error.
	ASSERT_EQ(zem_test::takeText(conv->setAttr(CString("target"), CString("^nothing"), true)), "");
	auto* converter = dynamic_cast<zem::CUIParamConverter*>(conv);
	ASSERT_NE(converter, nullptr);
	EXPECT_EQ(zem_test::takeFirstLine(converter->onUIParamChange(tree.param("conv.ui-param"), 0, 0)).rfind(
				  "Name attribute 'target' refers to a non-existent object '^nothing'", 0),
		0u);
	ASSERT_EQ(zem_test::takeText(conv->setAttr(CString("target"), CString(""), true)), "");
	EXPECT_EQ(zem_test::takeFirstLine(converter->onUIParamChange(tree.param("conv.ui-param"), 0, 0)).rfind(
				  "Object name attribute 'target' cannot be empty", 0),
		0u);
}

} // namespace
} // namespace ZEM_UNITY_ID

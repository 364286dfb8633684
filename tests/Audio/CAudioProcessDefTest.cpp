/*
 * Loads one definition tree with children of several kinds mixed together and checks which
 * container of the parent definition each of them ends up in.
 */
#include "Audio/CAudioProcessDef.h"

#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// Children are sorted by kind in document order; links by their state id.
TEST(CAudioProcessDef, SortsItsChildren)
{
	std::string error;
	CObject* root = zem_test::loadTree("test/processdef/container.xml",
		"<core:object><audio:process-def name='main' is-auto-links='true'>"
		"<audio:modGain name='a'/><audio:process-link src='a/0' dst='b/0' state-id='1'/>"
		"<audio:process-def name='b' is-prototype='true'/><audio:process-link src='a/0' dst='b/1'/>"
		"<audio:process-link src='b/0' dst='a/0' state-id='1'/><audio:process-bypass-state name='s' param='p' value='1'/>"
		"<audio:param-alloc param-name='x' index='0'/></audio:process-def></core:object>",
		error);
	ASSERT_EQ(error, "");
	auto* def = dynamic_cast<CAudioProcessDef*>(root->findObject(CString("main")));
	ASSERT_NE(def, nullptr);
	EXPECT_TRUE(def->isAutoLinks);
	// The nested audio:process-def counts as a child just like audio:modGain, while links, the
	// bypass state and the allocation stay out of this list.
	ASSERT_EQ(def->childDefs.count(), 2);
	EXPECT_EQ(def->childDefs[0]->getShortName(), CString("a"));
	EXPECT_TRUE(def->childDefs[1]->isPrototype);
	EXPECT_EQ(def->bypassStateDefs.count(), 1);
	EXPECT_EQ(def->allocsByIndex.count(), 1);
	ASSERT_NE(def->linksByState.findValue(1), nullptr);
	// Two of the three links carry state-id 1, and index 1 is the later one in the document, b/0
	// to a/0.
	ASSERT_EQ(def->linksByState.findValue(1)->count(), 2);
	EXPECT_EQ((*def->linksByState.findValue(1))[1]->dstPort, 0);
	// The link written without a state-id is filed under -1.
	ASSERT_NE(def->linksByState.findValue(-1), nullptr);
	EXPECT_EQ(def->linksByState.findValue(-1)->count(), 1);
	root->release();
}

} // namespace
} // namespace ZEM_UNITY_ID

/*
 * Checks the tables that pair each tag with a create function and a handler registration function,
 * first as plain data and then through CClassRegistry. The registry is shared by the whole
 * process, so a test cannot assume it is the first to register the tables. registerAll returns the
 * number of tables that failed, which is 0 on a fresh registry and kTableCount on a repeat.
 */
#include "KespCompressor/CCreatorTables.h"

#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CStdEventBridge.h"
#include "UI/Controls/CFrame.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CClassRegistry;
using zem::CCreatorEntry;
using zem::CCreatorTables;
using zem::CString;
using zem_test::CLogCapture;

namespace {

std::vector<std::string> tags(int table)
{
	std::vector<std::string> result;
	// A null create function marks the end of a table, so each table needs such a last entry.
	for (const CCreatorEntry* entry = CCreatorTables::table(table); entry->create != nullptr; ++entry)
		result.emplace_back(entry->tag);
	return result;
}

// Gives null for an unknown tag. The caller owns the object and frees it with zemDelete.
zem::CObject* create(const char* tag)
{
	const CClassRegistry::CCreator* creator = CClassRegistry::findCreator(CString(tag));
	return creator != nullptr ? creator->create() : nullptr;
}

} // namespace

TEST(CCreatorTables, TagsAreSortedByByteAndDealtInTurn)
{
	// Seven tables of 20 and one of 19 make 159.
	EXPECT_EQ(CCreatorTables::tagCount(), 159);
	std::vector<std::string> all;
	const std::vector<std::size_t> sizes{20, 20, 20, 20, 20, 20, 20, 19};
	for (int k = 0; k < CCreatorTables::kTableCount; ++k)
	{
		std::vector<std::string> table = tags(k);
		EXPECT_EQ(table.size(), sizes[k]) << "table " << k + 1;
		// Points at the closing entry, one past the last tag.
		const CCreatorEntry* end = CCreatorTables::table(k) + table.size();
		EXPECT_STREQ(end->tag, "");
		EXPECT_EQ(end->registerHandlers, nullptr);
		for (std::size_t i = 0; i < table.size(); ++i)
		{
			if (all.size() < i * 8 + k + 1)
				all.resize(i * 8 + k + 1);
			// Undoes the dealing: row 3 of table 2 goes to place 3 * 8 + 2 = 26. Tables are
			// visited one after another, so the vector grows first whenever a place lies beyond
			// its end.
			all[i * 8 + k] = table[i];
		}
	}
	// Strictly less, so a duplicate tag fails as well as a wrong order.
	for (std::size_t i = 1; i < all.size(); ++i)
		EXPECT_LT(std::strcmp(all[i - 1].c_str(), all[i].c_str()), 0) << all[i - 1] << " / " << all[i];
	auto position = [&](const char* tag) { return std::find(all.begin(), all.end(), tag) - all.begin(); };
	// Byte order puts capitals before small letters, so the S of modMSCoder sorts before the e of
	// modMeter. An order that ignores case would swap them.
	EXPECT_LT(position("audio:modMSCoder"), position("audio:modMeter"));
	EXPECT_LT(position("audio:modRMS"), position("audio:modResampler"));
	EXPECT_EQ(all.front(), "audio:audio-env");
	EXPECT_EQ(tags(0).front(), "audio:audio-env");
	EXPECT_EQ(tags(1).front(), "audio:cctable");
}

TEST(CCreatorTables, EveryTagRegistersAndCreatesItsClass)
{
	// Other tests of the same process may have registered the tables already.
	const bool fresh = CClassRegistry::findCreator(CString("audio:audio-env")) == nullptr;
	// Must exist before registerAll to see what that call logs.
	CLogCapture log;
	const int failedTables = CCreatorTables::registerAll();
	if (fresh)
	{
		EXPECT_EQ(failedTables, 0);
		EXPECT_TRUE(log.lines.empty());
	}
	for (int k = 0; k < CCreatorTables::kTableCount; ++k)
	{
		for (const std::string& tag : tags(k))
		{
			zem::CObject* object = create(tag.c_str());
			ASSERT_NE(object, nullptr) << tag;
			zem::zemDelete(object);
		}
	}

	zem::CObject* bridge = create("ui:ui-event-bridge");
	EXPECT_NE(dynamic_cast<zem::CStdEventBridge*>(bridge), nullptr);
	EXPECT_TRUE(bridge->isEventBridge());
	zem::zemDelete(bridge);
	zem::CObject* shadow = create("ui:shadow");
	EXPECT_NE(dynamic_cast<zem::CFrame*>(shadow), nullptr);
	zem::zemDelete(shadow);

	// Shared register functions still give each tag its own descriptor.
	const CClassRegistry::CCreator* fill = CClassRegistry::findCreator(CString("ui:color-fill"));
	const CClassRegistry::CCreator* picture = CClassRegistry::findCreator(CString("ui:picture"));
	// The descriptors must be separate objects even though both hold the same number of events.
	EXPECT_NE(fill->descriptor, picture->descriptor);
	EXPECT_EQ(fill->descriptor->eventHandlers.count(), picture->descriptor->eventHandlers.count());

	// A plain object answers "release-child-bridged" only, with parameters.
	const auto& events = CClassRegistry::findCreator(CString("core:object"))->descriptor->eventHandlers;
	ASSERT_EQ(events.count(), 1);
	const zem::CEventHandler* handler = events.findValue(CString("release-child-bridged"));
	ASSERT_NE(handler, nullptr);
	EXPECT_TRUE(handler->takesParams);
	EXPECT_EQ(handler->handler, nullptr);
	EXPECT_NE(handler->paramHandler, nullptr);
	EXPECT_EQ(CClassRegistry::objectDescriptor().eventHandlers.count(), 1);
}

TEST(CCreatorTables, ARepeatedTagIsLoggedAndTheRestStillRegister)
{
	const CCreatorEntry* real = CCreatorTables::table(0);
	// The repeat stands third, so finding the fourth tag afterwards proves that registration goes
	// on past the error. The empty last entry has a null create function and ends the table.
	const CCreatorEntry table[] = {
		{"test:first", real[0].create, real[0].registerHandlers},
		{"test:second", real[0].create, real[0].registerHandlers},
		{"test:first", real[0].create, real[0].registerHandlers},
		{"test:fourth", real[0].create, real[0].registerHandlers},
		{},
	};
	zem::CErrorChain* error = CClassRegistry::registerCreators(table);
	ASSERT_NE(error, nullptr);
	EXPECT_EQ(error->lineCount(), 3);
	CString first;
	zem::CErrorChain::takeText(error, first, false);
	EXPECT_NE(std::string(first.toNarrow().c_str()).find("Creator for 'test:first' has already been registered."),
		std::string::npos);
	EXPECT_NE(CClassRegistry::findCreator(CString("test:fourth")), nullptr);

	// Registering the plug-in's tables twice: every table reports, and logs, its tags.
	(void)CCreatorTables::registerAll();
	// Starts after the first registerAll, whose result depends on which tests ran before, so only
	// the repeated call is captured.
	CLogCapture log;
	EXPECT_EQ(CCreatorTables::registerAll(), CCreatorTables::kTableCount);
	EXPECT_FALSE(log.lines.empty());
}

} // namespace
} // namespace ZEM_UNITY_ID

/*
 * Checks attributes whose value is shared between plug-in instances through a store on disk. The
 * fixture builds two object trees, and each shared attribute picks the global, group or local
 * store at init. Storing a value writes it and posts an event; once the main loop is pumped, the
 * attributes bound to that name take the value over, including the one that wrote it. The tests
 * therefore look at values before and after delivery. They also cover refused declarations,
 * deinit, release with an event pending, and stores from another thread.
 */
#include "Core/CSharedAttribute.h"

#include "Core/CAppData.h"
#include "Core/CAppDataListener.h"
#include "Core/CAttrMap.h"
#include "Core/CEventRegistry.h"
#include "Core/CSystem.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "Platform/CMainLoop.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAppData;
using zem::CAppDataListener;
using zem::CAttrMap;
using zem::CBuffer;
using zem::CClassRegistry;
using zem::CCreatorTables;
using zem::CErrorChain;
using zem::CMainLoop;
using zem::CObject;
using zem::CString;
using zem::CSystem;
using zem::CUpdateInfo;
using zem::typeCode;
using zem::zemNew;
using CShared = zem::CSharedAttribute;
using zem_test::TempFolder;
using zem_test::takeFirstLine;
using zem_test::text;

namespace {

// The registry of tags lasts as long as the process, while SetUp runs for each test, so one known
// tag is looked up first to avoid registering twice.
void registerTags()
{
	if (CClassRegistry::findCreator(CString("core:shared-attribute")) == nullptr)
		CCreatorTables::registerAll();
}

// Attached straight to a store, this listener is told during the store call itself, without
// waiting for the main loop.
class CountingListener : public CAppDataListener<CountingListener>
{
public:
	CountingListener() : CAppDataListener<CountingListener>(this) {}
	~CountingListener() override { detach(); }
	void onUpdate(const CUpdateInfo* info) override { senders.push_back(info->sender); }

	// The senders are kept as plain addresses to compare, and are not dereferenced.
	std::vector<const void*> senders;
};

using CAttrs = std::vector<std::pair<const char*, const char*>>;

// Two plug-in instances, each an editor tree under its bridge "ui", sharing the three stores,
// whose folders lie in a temp folder; the main loop delivers bridged events when pumped.
class CSharedAttribute : public ::testing::Test
{
protected:
	// Redirects the settings folders into the temp folder, creates the three stores and the main
	// loop, and then builds both trees. The stores and the loop have to exist before a shared
	// attribute is initialised or an event delivered.
	void SetUp() override
	{
		registerTags();
		const char* old = std::getenv("XDG_CONFIG_HOME");
		// An unset variable and an empty one are different states, so a flag records which it was.
		// The text is copied because setenv may invalidate the pointer that getenv returned.
		m_hadConfigHome = old != nullptr;
		m_configHome = old != nullptr ? old : "";
		setenv("XDG_CONFIG_HOME", tmp.file("config").c_str(), 1);
		CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
		for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
			scope->setBaseFolders(CString(), tmp.string("prefs/"));
		ASSERT_EQ(loop.init(), nullptr);
		CMainLoop::setMain(&loop);
		for (Instance& instance : instances)
		{
			instance.registry = zemNew<zem::CEventRegistry>();
			instance.root = zemNew<CObject>();
			instance.root->initRoot(instance.registry);
			instance.ui = add(instance.root, "ui", "ui:ui-event-bridge");
			instance.settings = add(instance.ui, "settings", "core:object");
		}
	}

	// Undoes SetUp in reverse: the trees go first, while the loop and the stores they use still
	// exist.
	void TearDown() override
	{
		// Each root owns its registry.
		for (Instance& instance : instances)
			instance.root->release();
		// The loop is a member and dies after this method, so the global pointer to it has to be
		// cleared now.
		CMainLoop::setMain(nullptr);
		CAppData::destroyScopes();
		if (m_hadConfigHome)
			setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
		else
			unsetenv("XDG_CONFIG_HOME");
	}

	// Returns null when the child could not be created; the error is reported through EXPECT and
	// does not stop the test.
	CObject* add(CObject* parent, const char* name, const char* tag)
	{
		CObject* child = nullptr;
		EXPECT_EQ(takeFirstLine(parent->addChild(CString(tag), CString(name), child)), "");
		return child;
	}

	// Created and initialised as the loader does; the first line of an init error, or "".
	std::string addShared(int instance, const char* name, const CAttrs& attrs, CShared** created = nullptr)
	{
		CObject* object = add(instances[instance].settings, name, "core:shared-attribute");
		CAttrMap map;
		for (const auto& [key, value] : attrs)
			map.findOrInsertCStr(key)->value.setFromString(CString(value));
		// The object is handed a pointer to a local map, so it is reset right after init, before
		// the map goes out of scope.
		object->setInitAttrs(&map);
		std::string error = takeFirstLine(object->init());
		object->setInitAttrs(nullptr);
		// The object is returned even when init fails, so that tests can look at the state a
		// refused declaration leaves behind.
		auto* shared = dynamic_cast<CShared*>(object);
		EXPECT_NE(shared, nullptr);
		if (created != nullptr)
			*created = shared;
		return error;
	}

	// No data name is given, so the object's own name serves as the key in the store. Both
	// instances use the same name and thus share one value. The attribute itself is declared
	// empty, so a reading of "40" comes from the default.
	CShared* fps(int instance)
	{
		CShared* shared = nullptr;
		EXPECT_EQ(addShared(instance, "frames-per-second",
					  {{"storage-type", "global"}, {"attribute", "frames-per-second"}, {"def-value", "40"},
						  {"frames-per-second", ""}},
					  &shared),
			"");
		return shared;
	}

	static std::string attr(CObject* object, const char* name) { return text(object->getAttrString(name)); }

	// Repeats until a pass finds nothing to do, since handling one event may post another.
	void deliver()
	{
		while (loop.processReady() > 0)
		{
		}
	}

	struct Instance
	{
		zem::CEventRegistry* registry = nullptr;
		CObject* root = nullptr;
		CObject* ui = nullptr;
		CObject* settings = nullptr;
	};

	TempFolder tmp;
	CMainLoop loop;
	Instance instances[2];
	bool m_hadConfigHome = false;
	std::string m_configHome;
};

} // namespace

TEST_F(CSharedAttribute, InitChoosesTheStoreAndTakesTheDefault)
{
	CShared* scale = nullptr;
	ASSERT_EQ(addShared(0, "ui-scale", {{"storage-type", "local"}, {"attribute", "scale"}, {"def-value", "1.0"}}, &scale), "");
	EXPECT_EQ(scale->getStore(), CAppData::getLocalScope());
	EXPECT_EQ(text(scale->getDataName()), "ui-scale") << "the short name of ui.settings.ui-scale";
	EXPECT_EQ(attr(scale, "scale"), "1.0");

	CShared* group = nullptr;
	ASSERT_EQ(addShared(0, "g", {{"storage-type", "group"}, {"attribute", "a"}, {"data-name", "named"}}, &group), "");
	EXPECT_EQ(group->getStore(), CAppData::getGroupScope());
	EXPECT_EQ(text(group->getDataName()), "named");
	// With neither a stored value nor a default, the attribute is empty.
	EXPECT_EQ(attr(group, "a"), "");
}

TEST_F(CSharedAttribute, InitRefusesBadDeclarations)
{
	// Storage types are case-sensitive, and a missing one is reported as an empty name. The store
	// is chosen before the attribute name is checked, so the third case fails with its store
	// already set.
	const std::vector<std::pair<CAttrs, std::string>> cases = {
		{{{"storage-type", "Global"}, {"attribute", "a"}}, "Invalid storage type \"Global\" specified."},
		{{{"attribute", "a"}}, "Invalid storage type \"\" specified."},
		{{{"storage-type", "local"}}, "No attached attribute name specified."},
	};
	for (const auto& [attrs, message] : cases)
	{
		CShared* shared = nullptr;
		EXPECT_EQ(addShared(0, "bad", attrs, &shared), message);
		// Expects a null store exactly in the cases whose message complains about the storage
		// type.
		EXPECT_EQ(shared->getStore() == nullptr, message.find("storage") != std::string::npos);
	}
}

TEST_F(CSharedAttribute, StoredValueReachesEveryInstanceOnceDelivered)
{
	CShared* first = fps(0);
	CShared* second = fps(1);
	EXPECT_EQ(attr(first, "frames-per-second"), "40");
	CountingListener counter;
	// Listens under the same name as the attributes and so counts each store call, whether or not
	// the value changed.
	counter.attach(CAppData::getGlobalScope(), CString("frames-per-second"));

	EXPECT_EQ(first->storeValue(CString("60")), nullptr);
	EXPECT_EQ(attr(first, "frames-per-second"), "40") << "changed only when the event is delivered";
	deliver();
	EXPECT_EQ(attr(first, "frames-per-second"), "60") << "the writer too";
	EXPECT_EQ(attr(second, "frames-per-second"), "60");
	EXPECT_TRUE(CSystem::fileExists(tmp.string("prefs/Tembrix/frames-per-second")));

	// The same value again is written and told again.
	EXPECT_EQ(first->storeValue(CString("60")), nullptr);
	// The loop has not been pumped since the second store, yet both calls are already counted,
	// each with the writing attribute as its sender.
	EXPECT_EQ(counter.senders, (std::vector<const void*>{first, first}));

	// A new instance built later reads the stored value, not the default.
	CShared* third = nullptr;
	// The attribute is called "v" while the data name picks the shared entry: the two names are
	// independent.
	ASSERT_EQ(addShared(1, "fps-copy",
				  {{"storage-type", "global"}, {"attribute", "v"}, {"data-name", "frames-per-second"}, {"def-value", "40"}},
				  &third),
		"");
	EXPECT_EQ(attr(third, "v"), "60");
}

TEST_F(CSharedAttribute, SettingTheAttributeDirectlyStoresNothing)
{
	CShared* first = fps(0);
	CShared* second = fps(1);
	// A plain setAttr changes this object alone; nothing reaches the store or the other instance.
	// Going through storeValue is what shares a value.
	EXPECT_EQ(first->setAttr(CString("frames-per-second"), CString("99"), true), nullptr);
	EXPECT_EQ(attr(first, "frames-per-second"), "99");
	CBuffer<std::uint8_t> stored;
	CAppData::getGlobalScope()->readData(CString("frames-per-second"), stored, typeCode("dstr"), false);
	EXPECT_EQ(stored.size(), 0);
	EXPECT_EQ(attr(second, "frames-per-second"), "40");

	EXPECT_EQ(second->storeValue(CString("25")), nullptr);
	deliver();
	// The delivered value replaces the local 99, so a direct change lasts only until the next
	// store under that name is delivered.
	EXPECT_EQ(attr(first, "frames-per-second"), "25");
}

TEST_F(CSharedAttribute, StoredTextIsNeverExpanded)
{
	CShared* first = fps(0);
	// The braces have to come back unchanged, as literal text.
	EXPECT_EQ(first->storeValue(CString("{@full-name}")), nullptr);
	deliver();
	EXPECT_EQ(attr(first, "frames-per-second"), "{@full-name}");
}

TEST_F(CSharedAttribute, AfterDeinitStoresNoLongerReachIt)
{
	CShared* first = fps(0);
	CShared* second = fps(1);
	EXPECT_EQ(second->deinit(), nullptr);
	EXPECT_EQ(first->storeValue(CString("30")), nullptr);
	deliver();
	EXPECT_EQ(attr(first, "frames-per-second"), "30");
	// The attribute keeps the value it had at deinit and is no longer updated, though the object
	// still exists and can be read.
	EXPECT_EQ(attr(second, "frames-per-second"), "40");

	// Released between the store and the delivery: the posted event finds nobody.
	EXPECT_EQ(first->storeValue(CString("31")), nullptr);
	// The event is already posted when its writer is released, so delivery must not reach the
	// released object.
	first->release();
	deliver();
}

// One thread stores 1 to 20 while the main thread delivers, so both work on the store and the
// event queue at the same time.
ZEM_THREAD_TEST_F(CSharedAttribute, ConcurrentStoresFromAWorkerThread)
{
	CShared* first = fps(0);
	CShared* second = fps(1);
	std::thread writer([&] {
		for (int i = 1; i <= 20; ++i)
			EXPECT_EQ(first->storeValue(CString::fromInt(i)), nullptr);
	});
	for (int i = 0; i < 20; ++i)
		loop.pump(1000000);
	// Joining first makes sure that the last store has been posted; the final delivery then drains
	// the queue. A single writer stores in rising order, so both instances must end at 20.
	writer.join();
	deliver();
	EXPECT_EQ(attr(first, "frames-per-second"), "20");
	EXPECT_EQ(attr(second, "frames-per-second"), "20");
}

} // namespace
} // namespace ZEM_UNITY_ID

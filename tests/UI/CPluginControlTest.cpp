// The editor's plug-in control: the preset commands it forwards with its registry listener id,
// and the stored default preset it reads, follows and sends, over a recording connector.
#include "UI/CPluginControl.h"

#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Platform/CMainLoop.h"
#include "support/ByteMutation.h"
#include "support/DefaultPresetFuzzCheck.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/UIParamTree.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAppData;
using zem::CAudioPreset;
using zem::CBuffer;
using zem::CMainLoop;
using zem::CMemoryReader;
using zem::CString;
using zem_test::CRecordingConnector;
using zem_test::CSentCommand;
using Bytes = std::vector<std::uint8_t>;

// What a "listen-registry" or "set-default-preset" carried.
struct CRegistryCommand
{
	std::string path;
	// The starting value is the id of a control that listens to nothing, so a command whose id was
	// not decoded cannot pass for one from a listening control.
	std::int32_t id = -1;
	// Filled by decodeSetDefault alone, as the path is by decodeListen alone; the field the other
	// command lacks stays empty.
	Bytes preset;
};

// Reads the fields in the order they are sent: command name, registry path, 4-byte id. The checks
// are EXPECT because gtest's ASSERT macros need a function returning void, so after a failed read
// the remaining ones still run and the result may be partly filled.
CRegistryCommand decodeListen(const CSentCommand& sent)
{
	CMemoryReader reader(sent.bytes.data(), static_cast<std::int32_t>(sent.bytes.size()));
	CString command;
	CString path;
	CRegistryCommand decoded;
	EXPECT_EQ(zem_test::takeText(reader.readString(command)), "");
	EXPECT_EQ(zem_test::takeText(reader.readString(path)), "");
	EXPECT_EQ(zem_test::takeText(reader.read(&decoded.id, 4)), "");
	decoded.path = zem_test::text(path);
	return decoded;
}

// Here the id comes straight after the command name and the preset fills the rest. The preset is
// loaded and saved again, so callers can compare it byte for byte with what savedPreset gave them
// for the stored one.
CRegistryCommand decodeSetDefault(const CSentCommand& sent)
{
	CMemoryReader reader(sent.bytes.data(), static_cast<std::int32_t>(sent.bytes.size()));
	CString command;
	CRegistryCommand decoded;
	EXPECT_EQ(zem_test::takeText(reader.readString(command)), "");
	EXPECT_EQ(zem_test::takeText(reader.read(&decoded.id, 4)), "");
	CAudioPreset preset;
	EXPECT_EQ(zem_test::takeText(preset.load(reader)), "");
	decoded.preset = zem_test::savedPreset(preset);
	return decoded;
}

// Differs from the good default preset in its name alone, which is enough for the saved bytes of
// two presets to tell them apart.
CAudioPreset namedPreset(const char* name)
{
	CAudioPreset preset = zem_test::goodDefaultPreset();
	preset.name = name;
	return preset;
}

// The local application data in a temp folder and a main loop that delivers bridged events;
// trees hold one control "ui.control" on the recording client.
class CPluginControl : public ::testing::Test
{
protected:
	// The configuration folder is redirected before the scopes are created, and the scopes then
	// get their preferences folder inside the temp folder too, so what the tests store lands there
	// and not in the user's own settings.
	void SetUp() override
	{
		const char* old = std::getenv("XDG_CONFIG_HOME");
		// Unset and set-to-empty are different states for TearDown to restore, hence the flag
		// beside the text. The text is copied before setenv, which may invalidate the pointer
		// getenv returned.
		m_hadConfigHome = old != nullptr;
		m_configHome = old != nullptr ? old : "";
		setenv("XDG_CONFIG_HOME", tmp.file("config").c_str(), 1);
		CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
		for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
			scope->setBaseFolders(CString(), tmp.string("prefs/"));
		// A null result means success. On failure the assertion leaves SetUp before this loop
		// becomes the main one; gtest still runs TearDown.
		ASSERT_EQ(loop.init(), nullptr);
		CMainLoop::setMain(&loop);
	}
	// Takes down in reverse order of use: the trees go first, because their controls follow the
	// local scope and get their events through the main loop, and both must still exist while the
	// controls end.
	void TearDown() override
	{
		trees.clear();
		CMainLoop::setMain(nullptr);
		CAppData::destroyScopes();
		if (m_hadConfigHome)
			setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
		else
			unsetenv("XDG_CONFIG_HOME");
	}

	// The fixture owns the tree. The returned reference stays good when more trees are opened,
	// because the vector holds pointers and moves those, not the trees.
	zem_test::CUIParamTree& open(const std::string& attrs =
									 "interface-client='ui.interface-client' param-registry='plugin.param-registry'")
	{
		trees.push_back(std::make_unique<zem_test::CUIParamTree>(
			"PluginControl" + std::to_string(++made) + ".xml", "<ui:plugin-control name='control' " + attrs + "/>", ""));
		EXPECT_EQ(trees.back()->error, "");
		return *trees.back();
	}
	// The class must be written with its namespace here and in the tests, since the bare name
	// means this fixture.
	static zem::CPluginControl* control(const zem_test::CUIParamTree& tree) { return tree.get<zem::CPluginControl>("ui.control"); }

	// Writes the entry that the control reads, in the local scope and under the preset's chunk id.
	// It is static and uses no fixture member, so a worker thread can call it too; empty bytes
	// write an emptied entry.
	static void store(const Bytes& bytes)
	{
		CBuffer<std::uint8_t> data;
		data.resize(static_cast<int>(bytes.size()));
		for (std::size_t i = 0; i < bytes.size(); ++i)
			data[static_cast<int>(i)] = bytes[i];
		CAppData::getLocalScope()->writeData(CString("default-preset"), data, nullptr, CAudioPreset::kChunkId);
	}
	// One pass may not be enough, as a delivered event can post another, so passes repeat until
	// one finds nothing to process.
	void deliver()
	{
		while (loop.processReady() > 0)
		{
		}
	}
	// What the control sent: the client's own requests left out.
	static std::vector<std::string> controlCommands(const CRecordingConnector& connector)
	{
		std::vector<std::string> kept;
		// rfind with start 0 can match at the very beginning alone, so this is a prefix check: a
		// command starting with "request-" gives 0 and is dropped, while "listen-registry" gives
		// npos and is kept.
		for (const std::string& command : connector.commands())
			if (command.rfind("request-", 0) != 0)
				kept.push_back(command);
		return kept;
	}
	static std::vector<CRegistryCommand> defaultsSent(const CRecordingConnector& connector)
	{
		std::vector<CRegistryCommand> sent;
		// Decoding checks every field on the way, so a malformed command fails the calling test
		// even if that test looks at nothing but the count.
		for (const CSentCommand* entry : connector.of("set-default-preset"))
			sent.push_back(decodeSetDefault(*entry));
		return sent;
	}

	zem_test::TempFolder tmp;
	CMainLoop loop;
	std::vector<std::unique_ptr<zem_test::CUIParamTree>> trees;
	// Shared by all tests in the process and never reset, so no two trees get the same file name.
	static inline int made = 0;

private:
	bool m_hadConfigHome = false;
	std::string m_configHome;
};

TEST_F(CPluginControl, NothingStoredStillForwardsTheCommands)
{
	zem_test::CUIParamTree& tree = open();
	zem::CPluginControl* plugin = control(tree);
	ASSERT_NE(plugin, nullptr);
	// Opening the tree is enough to start the listening; nothing has been run on the control yet.
	ASSERT_EQ(tree.connector->count("listen-registry"), 1);
	const CRegistryCommand listen = decodeListen(*tree.connector->of("listen-registry")[0]);
	EXPECT_EQ(listen.path, "plugin.param-registry");
	EXPECT_EQ(listen.id, plugin->getRegistryListenerId());
	EXPECT_NE(listen.id, -1);
	EXPECT_FALSE(plugin->getHasDefaultPreset());
	EXPECT_EQ(tree.connector->count("set-default-preset"), 0);
	// Pairs each event with the one command it must forward.
	const std::vector<std::pair<const char*, const char*>> commands{
		{"on-ab", "exchange-shadow-preset"}, {"on-copy", "update-shadow-preset"}, {"on-reset", "activate-default-preset"}};
	for (const auto& [event, command] : commands)
	{
		// Without clearing, the opening traffic and the previous event's command would still be in
		// the list that is compared as a whole below.
		tree.connector->clear();
		EXPECT_EQ(zem_test::takeText(plugin->runEvent(CString(event))), "") << event;
		ASSERT_EQ(tree.connector->commands(), std::vector<std::string>{command}) << event;
		EXPECT_EQ(tree.connector->sent[0].id, listen.id) << event;
	}
}

TEST_F(CPluginControl, StoredPresetIsSentRightAfterListening)
{
	const Bytes stored = zem_test::savedPreset(namedPreset("zz99:Start"));
	// Stored before the tree opens, so the control finds it while it is being set up and no
	// delivery by the main loop is needed.
	store(stored);
	zem_test::CUIParamTree& tree = open();
	ASSERT_NE(control(tree), nullptr);
	// The order matters as well as the content: the preset carries the listener id, so the command
	// that announces this id has to go out first.
	EXPECT_EQ(controlCommands(*tree.connector), (std::vector<std::string>{"listen-registry", "set-default-preset"}));
	const std::vector<CRegistryCommand> sent = defaultsSent(*tree.connector);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].id, control(tree)->getRegistryListenerId());
	EXPECT_EQ(sent[0].preset, stored);
}

// No registry (or no client to listen through): id -1, the commands send nothing and succeed;
// the default preset is still read.
TEST_F(CPluginControl, WithoutListeningNothingIsSent)
{
	store(zem_test::savedPreset(namedPreset("zz99:Start")));
	// The first set names a client but no registry, the second a registry but a client that does
	// not exist. In the second round the entry already holds "zz99:Later" from the first, so a
	// default preset is found there as well.
	for (const char* attrs : {"interface-client='ui.interface-client'",
			 "interface-client='ui.no-such-client' param-registry='plugin.param-registry'"})
	{
		zem_test::CLogCapture log;
		zem_test::CUIParamTree& tree = open(attrs);
		zem::CPluginControl* plugin = control(tree);
		ASSERT_NE(plugin, nullptr) << attrs;
		EXPECT_EQ(plugin->getRegistryListenerId(), -1) << attrs;
		EXPECT_TRUE(plugin->getHasDefaultPreset()) << attrs;
		for (const char* event : {"on-ab", "on-copy", "on-reset", "default-preset-update"})
			EXPECT_EQ(zem_test::takeText(plugin->runEvent(CString(event))), "") << attrs << " " << event;
		// A change that arrives while the control is open must stay as silent as the events run
		// directly above.
		store(zem_test::savedPreset(namedPreset("zz99:Later")));
		deliver();
		EXPECT_EQ(controlCommands(*tree.connector), std::vector<std::string>{}) << attrs;
		// With no listener id there is nothing to end, so the release must not send
		// "unlisten-registry" either.
		plugin->release();
		EXPECT_EQ(controlCommands(*tree.connector), std::vector<std::string>{}) << attrs;
	}
}

TEST_F(CPluginControl, PresetStoredWhileOpenIsSentOnceDelivered)
{
	// Two editors with a connector each follow the same stored entry, so a single store has to
	// reach both.
	zem_test::CUIParamTree& first = open();
	zem_test::CUIParamTree& second = open();
	const Bytes stored = zem_test::savedPreset(namedPreset("zz99:While open"));
	store(stored);
	// The notification only posts: nothing is read or sent before the main loop delivers.
	EXPECT_EQ(first.connector->count("set-default-preset"), 0);
	EXPECT_FALSE(control(first)->getHasDefaultPreset());
	deliver();
	// Each editor sends it once, with its own listener id.
	for (zem_test::CUIParamTree* tree : {&first, &second})
	{
		const std::vector<CRegistryCommand> sent = defaultsSent(*tree->connector);
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(sent[0].id, control(*tree)->getRegistryListenerId());
		EXPECT_EQ(sent[0].preset, stored);
	}
	// The id comparison above would also hold if both sides were -1, so a real id is checked
	// separately.
	EXPECT_NE(control(first)->getRegistryListenerId(), -1);

	// An emptied entry keeps the last preset in force, and it is sent again.
	first.connector->clear();
	store({});
	deliver();
	const std::vector<CRegistryCommand> again = defaultsSent(*first.connector);
	ASSERT_EQ(again.size(), 1u);
	EXPECT_EQ(again[0].preset, stored);
}

ZEM_THREAD_TEST_F(CPluginControl, ConcurrentStoreOnAnotherThreadOnlyPosts)
{
	zem_test::CUIParamTree& tree = open();
	const Bytes stored = zem_test::savedPreset(namedPreset("zz99:From a worker"));
	// The store, and with it the notification to the control, runs on the worker. Joining before
	// the checks makes the write complete and lets this thread read the connector without a race;
	// the reading and sending then happen in deliver(), on this thread.
	std::thread writer([&stored] { store(stored); });
	writer.join();
	EXPECT_EQ(tree.connector->count("set-default-preset"), 0);
	EXPECT_FALSE(control(tree)->getHasDefaultPreset());
	deliver();
	const std::vector<CRegistryCommand> sent = defaultsSent(*tree.connector);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].preset, stored);
}

TEST_F(CPluginControl, DeinitEndsTheListening)
{
	zem_test::CUIParamTree& tree = open();
	zem::CPluginControl* plugin = control(tree);
	// Taken before the release, since the id that was in use is what the last command has to
	// carry.
	const std::int32_t id = plugin->getRegistryListenerId();
	// Drops the opening commands, so the comparison below sees just what the release sends.
	tree.connector->clear();
	plugin->release();
	ASSERT_EQ(tree.connector->commands(), std::vector<std::string>{"unlisten-registry"});
	EXPECT_EQ(tree.connector->sent[0].id, id);
	// No longer followed: a later store reaches nobody.
	store(zem_test::savedPreset(namedPreset("zz99:After")));
	deliver();
	EXPECT_EQ(tree.connector->count("set-default-preset"), 0);
}

// Damaged stored presets never replace the good one: each is logged and the good one is sent
// again; one that still reads is taken.
TEST_F(CPluginControl, MutatedStoredPresetsKeepTheGoodOne)
{
	const Bytes good = zem_test::savedPreset(zem_test::goodDefaultPreset());
	store(good);
	zem_test::CUIParamTree& tree = open();
	zem::CPluginControl* plugin = control(tree);
	ASSERT_TRUE(plugin->getHasDefaultPreset());
	// A fixed seed makes the same mutations come up on every run, so the round number printed by a
	// failure is enough to find the case again.
	std::mt19937 random(0x5eed);
	int failed = 0;
	for (int round = 0; round < 60; ++round)
	{
		// A mutation that still read in the round before has replaced the held preset, so each
		// round first puts the good one back and has it delivered.
		store(good);
		deliver();
		Bytes bytes = good;
		zem_test::mutateAt(bytes, random() % bytes.size(), random);
		// Clearing after that delivery removes the good preset's own send; the single command
		// expected below therefore belongs to the mutated entry.
		tree.connector->clear();
		zem_test::CLogCapture log;
		store(bytes);
		deliver();
		const std::vector<CRegistryCommand> sent = defaultsSent(*tree.connector);
		ASSERT_EQ(sent.size(), 1u) << round;
		// Whatever the outcome, the preset sent and the preset held must be the same one.
		const Bytes held = zem_test::savedPreset(*plugin->getDefaultPreset());
		EXPECT_EQ(sent[0].preset, held) << round;
		CAudioPreset alone;
		CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
		// Loading the same bytes outside the control decides which outcome to expect: no error
		// means the mutated preset must have been taken, an error means the good one must still be
		// held.
		const std::string error = zem_test::takeText(alone.load(reader));
		if (error.empty())
		{
			EXPECT_EQ(held, zem_test::savedPreset(alone)) << round;
			continue;
		}
		++failed;
		EXPECT_EQ(held, good) << round;
		// An emptied entry is no damage: nothing to say.
		if (bytes.empty())
			continue;
		std::string logged;
		for (const std::string& line : log.lines)
			logged += line + "\n";
		EXPECT_NE(logged.find("The stored default preset could not be read"), std::string::npos) << round << ": " << logged;
	}
	// Guards the test itself: if nearly all of the 60 mutations still read, the path that keeps
	// the good preset would hardly have been exercised.
	EXPECT_GT(failed, 10);
}

TEST_F(CPluginControl, SeededByteMutationsOfAStoredPresetAreSound)
{
	const Bytes good = zem_test::savedPreset(zem_test::goodDefaultPreset());
	ASSERT_FALSE(good.empty());
	// The unchanged bytes have to pass first, otherwise a failure in the loop would say nothing
	// about the mutations.
	ASSERT_TRUE(zem_test::defaultPresetReadIsSound(good.data(), good.size()));
	std::mt19937 random(73);
	for (int round = 0; round < 3000; ++round)
	{
		Bytes bytes = good;
		// One to three changes a round. A mutation may leave no bytes at all, and the loop below
		// then stops, since taking a remainder by size 0 is undefined.
		const int changes = 1 + static_cast<int>(random() % 3);
		for (int i = 0; i < changes && !bytes.empty(); ++i)
			zem_test::mutateAt(bytes, random() % bytes.size(), random);
		ASSERT_TRUE(zem_test::defaultPresetReadIsSound(bytes.data(), bytes.size())) << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

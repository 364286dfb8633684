/*
 * Drives the file dialog from request to result event, mostly without starting a program. A fake
 * dialog records each panel's arguments, and the test ends the panel itself with an exit status
 * and an output text. The dialog then raises its result on the asking object, and a listener in a
 * small object tree collects the parameters in a shared list. Results arrive only once the main
 * loop has run, so tests process the loop before they look. One test runs a real script in place
 * of the panel program, and the last feeds damaged output to the parser.
 */
#include "UI/CFileDialog.h"

#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CClassRegistry.h"
#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Core/CTypeCode.h"
#include "Core/CZemMemAllocator.h"
#include "Platform/CMainLoop.h"
#include "Platform/CProcessSpawner.h"
#include "UI/CStdEventBridge.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PanelOutputFuzzCheck.h"
#include "support/TempFolder.h"
#include "support/TestTags.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

using zem::CAttrMap;
using zem::CErrorChain;
using zem::CFileDialogParams;
using zem::CString;
using CParams = std::map<std::string, std::string>;

// One map for each delivered event, in order of arrival. It is global because the listener's
// handler captures nothing and so cannot reach the fixture; SetUp and the looping tests clear it.
std::vector<CParams> g_results;

// Starts no program: records each panel's arguments and lets the test end it.
class CFakePanelDialog : public zem::CFileDialog
{
public:
	// Stores the arguments as UTF-8 and the request's number, which finishPanel needs later. Both
	// are recorded even when the start is made to fail. A result of -1 means not started; 4242 is
	// an arbitrary process id that stopPanel should get back.
	pid_t startPanel(std::int32_t number, const zem::CStringList& argv) override
	{
		std::vector<std::string>& panel = panels.emplace_back();
		for (const CString* argument : argv)
			panel.push_back(zem::CProcessSpawner::utf8Of(*argument));
		numbers.push_back(number);
		return startFails ? -1 : 4242;
	}
	// Only notes the id. Sending a signal to the invented 4242 could hit an unrelated process.
	void stopPanel(pid_t pid) override { stopped.push_back(pid); }
	zem::CAppData* storageScope(bool global) const override { return global ? globalScope : localScope; }

	// Entry i of panels and entry i of numbers belong to the same start, so back() on both gives
	// the latest panel.
	std::vector<std::vector<std::string>> panels;
	std::vector<std::int32_t> numbers;
	std::vector<pid_t> stopped;
	bool startFails = false;
	// Not owned. A test that wants folders remembered points these at its own scopes; otherwise
	// they stay null.
	zem::CAppData* globalScope = nullptr;
	zem::CAppData* localScope = nullptr;
};

// An editor tree: the root with its registry, the bridge "ui", the asking view "ui.owner"
// and a listener of its result events; the main loop delivers the bridged results.
class CFileDialogTest : public ::testing::Test
{
protected:
	// The loop must be initialised and set as the main one before the tree is built, and the root
	// needs its event registry before children are added. The listener comes last, as it
	// subscribes by the owner's full name.
	void SetUp() override
	{
		zem::CObject::registerHandlers(zem::CClassRegistry::objectDescriptor());
		zem_test::registerTag("test:result-listener", &zem_test::createObject<zem::CObject>,
			[](zem::CClassDescriptor& descriptor) {
				zem::CObject::registerHandlers(descriptor);
				// Turns every parameter of the event into text, so a test can compare a whole
				// result with one map. Returning null reports success.
				descriptor.bindEventParams("on-result", [](zem::CObject*, CAttrMap& params) -> CErrorChain* {
					CParams& seen = g_results.emplace_back();
					for (auto& entry : params)
						seen[zem_test::text(entry.key)] = zem::CProcessSpawner::utf8Of(entry.value.getString());
					// What the registry adds for the listener is not the dialog's.
					for (const char* key : {"listener", "listener-id", "listener-proc"})
						seen.erase(key);
					return nullptr;
				});
			});
		zem_test::registerTag("test:dialog-bridge", &zem_test::createObject<zem::CStdEventBridge>,
			&zem::CObject::registerHandlers);
		g_results.clear();
		ASSERT_EQ(nullptr, loop.init());
		zem::CMainLoop::setMain(&loop);
		root = zem::zemNew<zem::CObject>();
		root->initRoot(zem::zemNew<zem::CEventRegistry>());
		zem::CObject* ui = add(root, "ui", "test:dialog-bridge");
		owner = add(ui, "owner", "core:object");
		// Subscribes to the owner's "on-csv", the result event named in csvParams(), and has it
		// handled as "on-result".
		add(ui, "listener", "test:result-listener")
			->listenObject(owner->getFullName(), CString("on-csv"), CString("on-result"));
	}
	// The tree is released while the main loop is still set, so objects going away can still reach
	// it.
	void TearDown() override
	{
		root->release();
		zem::CMainLoop::setMain(nullptr);
	}

	// A failed creation is reported but does not stop the test, as ASSERT cannot be used in a
	// function with a result; the caller then gets null.
	zem::CObject* add(zem::CObject* parent, const char* name, const char* tag)
	{
		zem::CObject* child = nullptr;
		EXPECT_EQ("", zem_test::takeText(parent->addChild(CString(tag), CString(name), child)));
		return child;
	}
	// A request with a single filter, "csv", which also supplies the ending for names chosen
	// without one. The extra parameter "slot" must come back with each result, as the text "3".
	static CFileDialogParams csvParams(std::int32_t mode, bool multiple = false)
	{
		CFileDialogParams params;
		params.mode = mode;
		params.filters.findOrInsert(CString("csv"))->value = CString("Comma-separated values file");
		params.multipleSelection = multiple;
		params.resultEvent = CString("on-csv");
		params.resultParams.findOrInsertCStr("slot")->value.setInt(3);
		return params;
	}
	// Shows the dialog, ends its panel with the output and delivers the result events.
	void choose(const CFileDialogParams& params, int exitStatus, const std::string& output)
	{
		EXPECT_EQ("", zem_test::takeText(dialog.showDialog(*owner, params)));
		// Guards the back() on the next line: if no panel was started there is no number to
		// finish.
		ASSERT_FALSE(dialog.numbers.empty());
		dialog.finishPanel(dialog.numbers.back(), exitStatus, output);
		// finishPanel alone does not reach the listener; the bridged event is delivered here.
		loop.processReady();
	}

	zem::CMainLoop loop;
	zem::CObject* root = nullptr;
	zem::CObject* owner = nullptr;
	CFakePanelDialog dialog;
};

TEST_F(CFileDialogTest, SavePanelOffersTheCleanedNameAndTheFilters)
{
	CFileDialogParams params = csvParams(CFileDialogParams::kSave);
	params.fileName = CString("a/b:c?");
	EXPECT_EQ("", zem_test::takeText(dialog.showDialog(*owner, params)));
	ASSERT_EQ(1u, dialog.panels.size());
	// The order of the arguments is part of the check. In the suggested name the slash and the
	// question mark each become a blank while the colon stays, so "a/b:c?" turns into "a b:c "
	// with a blank at the end.
	EXPECT_EQ((std::vector<std::string>{"zenity", "--file-selection", "--save", "--file-filter",
				  "Comma-separated values file | *.csv", "--filename", "a b:c "}),
		dialog.panels[0]);
	EXPECT_EQ("a b c d e f g h", zem_test::text(zem::CFileDialog::cleanSaveName(CString("a|b\\c/d*e\"f>g<h"))));
}

TEST_F(CFileDialogTest, ChosenPathsBecomeResultParameters)
{
	struct CCase
	{
		std::int32_t mode;
		bool multiple;
		const char* output;
		CParams expected;
	};
	// A name without an ending gets ".csv", and a lone trailing dot does not count as an ending:
	// "x." becomes "x..csv". An ending of another kind, as in "x.txt", is kept. A folder is given
	// whole as the path with an empty file name. With multiple selection the names are numbered
	// from "0" and "count" is added, even for a single file.
	const CCase cases[] = {
		{CFileDialogParams::kSave, false, "/h/x\n", {{"path", "/h/"}, {"filename", "x.csv"}}},
		{CFileDialogParams::kSave, false, "/h/x.\n", {{"path", "/h/"}, {"filename", "x..csv"}}},
		{CFileDialogParams::kSave, false, "/h/x.txt\n", {{"path", "/h/"}, {"filename", "x.txt"}}},
		{CFileDialogParams::kOpen, false, "/h/é.csv\n", {{"path", "/h/"}, {"filename", "é.csv"}}},
		{CFileDialogParams::kFolder, false, "/h/d\n", {{"path", "/h/d"}, {"filename", ""}}},
		{CFileDialogParams::kOpen, true, "/h/a.csv\n/h/b\n", {{"path", "/h/"}, {"0", "a.csv"}, {"1", "b.csv"}, {"count", "2"}}},
		{CFileDialogParams::kOpen, true, "/h/a.csv\n", {{"path", "/h/"}, {"0", "a.csv"}, {"count", "1"}}},
	};
	for (const CCase& testCase : cases)
	{
		g_results.clear();
		// The save cases rely on "/h" holding no such files: a completed name that already exists
		// would bring up a question first, and no result would arrive.
		choose(csvParams(testCase.mode, testCase.multiple), 0, testCase.output);
		ASSERT_EQ(1u, g_results.size()) << testCase.output;
		CParams expected = testCase.expected;
		// These three are added to every expectation: the caller's own parameter and the two that
		// name the event and its sender.
		expected["slot"] = "3";
		expected["sender"] = zem_test::text(owner->getFullName());
		expected["event-name"] = "on-csv";
		EXPECT_EQ(expected, g_results[0]) << testCase.output;
		EXPECT_EQ(0, dialog.pendingCount());
	}
}

// A cancel raises nothing; a panel that cannot start raises nothing either, and the request
// fails saying what to install, so that the asking control can tell the user.
TEST_F(CFileDialogTest, CancelOrMissingPanelRaisesNothingAndCloses)
{
	// Exit status 1 with no output is how the panel reports a cancel.
	choose(csvParams(CFileDialogParams::kOpen), 1, "");
	EXPECT_TRUE(g_results.empty());
	EXPECT_EQ(0, dialog.pendingCount());

	zem_test::CLogCapture log;
	dialog.startFails = true;
	// A panel that cannot start is reported by showDialog itself, in contrast to a cancel, which
	// passes silently. The request must not stay pending either, since no finishPanel will ever
	// come for it.
	const std::string failure = zem_test::takeText(dialog.showDialog(*owner, csvParams(CFileDialogParams::kOpen)));
	EXPECT_NE(std::string::npos, failure.find("No file panel could be opened")) << failure;
	EXPECT_NE(std::string::npos, failure.find("Install the package zenity")) << failure;
	EXPECT_EQ(0, dialog.pendingCount());
	EXPECT_TRUE(g_results.empty());
	ASSERT_EQ(1u, log.lines.size());
	EXPECT_NE(std::string::npos, log.lines[0].find("zenity"));
}

TEST_F(CFileDialogTest, InvalidModeIsLoggedAndClosed)
{
	zem_test::CLogCapture log;
	// Mode 3 is none of the known modes. Unlike a missing panel, this returns no error: the log
	// line is the only sign, and no panel is started.
	EXPECT_EQ("", zem_test::takeText(dialog.showDialog(*owner, csvParams(3))));
	EXPECT_EQ(std::vector<std::string>{"Invalid file dialog mode."}, log.lines);
	EXPECT_TRUE(dialog.panels.empty());
	EXPECT_EQ(0, dialog.pendingCount());
}

TEST_F(CFileDialogTest, FolderIsRememberedInTheScopeOfItsKey)
{
	zem_test::TempFolder folder;
	// Both scopes share the same folders on disk and differ in their names, so a value stored
	// under "k" in one must not appear in the other.
	zem::CAppData global(CString("Global/"), CString(), CString("FileDialogTestGlobal_"));
	zem::CAppData local(CString("Local/"), CString(), CString("FileDialogTestLocal_"));
	global.setBaseFolders(folder.string("bundle/"), folder.string("prefs/"));
	local.setBaseFolders(folder.string("bundle/"), folder.string("prefs/"));
	dialog.globalScope = &global;
	dialog.localScope = &local;
	// A key with a leading slash goes to the global scope, one without to the local. Each gets a
	// different folder, "/h/global/" or "/h/local/", so a mix-up would show in the second loop.
	for (const char* key : {"/k", "k"})
	{
		CFileDialogParams params = csvParams(CFileDialogParams::kOpen);
		params.folderStorageKey = CString(key);
		choose(params, 0, std::string("/h/") + (key[0] == '/' ? "global" : "local") + "/x.csv\n");
	}
	// Each scope holds its folder under the key without "/"; the next panel opens there.
	for (const char* key : {"/k", "k"})
	{
		CFileDialogParams params = csvParams(CFileDialogParams::kOpen);
		params.folderStorageKey = CString(key);
		// Only shown and never finished: the start folder is already visible in the arguments of
		// the new panel.
		EXPECT_EQ("", zem_test::takeText(dialog.showDialog(*owner, params)));
		const std::vector<std::string>& panel = dialog.panels.back();
		ASSERT_EQ("--filename", panel[panel.size() - 2]);
		// The remembered path already ends in a slash, as "/h/global/", and the argument carries
		// one more.
		EXPECT_EQ(std::string("/h/") + (key[0] == '/' ? "global" : "local") + "//", panel.back());
	}
}

TEST_F(CFileDialogTest, DamagedRememberedFolderFailsWithoutPanel)
{
	zem_test::TempFolder folder;
	zem::CAppData local(CString("Local/"), CString(), CString("FileDialogTestLocal_"));
	local.setBaseFolders(folder.string("bundle/"), folder.string("prefs/"));
	dialog.localScope = &local;
	// Five bytes, written straight into the scope, that cannot be read back as a folder. The
	// dialog has to return the error before it starts a panel and must leave no request pending.
	zem::CBuffer<std::uint8_t> damaged;
	const std::uint8_t bytes[] = {0xff, 0xff, 0xff, 0x7f, 'x'};
	damaged.resize(sizeof bytes);
	std::memcpy(damaged.data(), bytes, sizeof bytes);
	local.writeData(CString("k"), damaged, nullptr, zem::typeCode("adat"));
	CFileDialogParams params = csvParams(CFileDialogParams::kOpen);
	params.folderStorageKey = CString("k");
	EXPECT_NE("", zem_test::takeText(dialog.showDialog(*owner, params)));
	EXPECT_TRUE(dialog.panels.empty());
	EXPECT_EQ(0, dialog.pendingCount());
}

TEST_F(CFileDialogTest, CompletedNameOfAnExistingFileIsConfirmedFirst)
{
	zem_test::TempFolder folder;
	folder.write("x.csv", "old");
	// Declining with 1 comes first and confirming with 0 second, so the list still holds the
	// confirmed result for the check after the loop.
	for (const int answer : {1, 0})
	{
		g_results.clear();
		// The user picks "x", which the dialog completes to "x.csv". The panel could not have
		// asked about that name, so the dialog asks with a second panel.
		choose(csvParams(CFileDialogParams::kSave), 0, folder.file("x") + "\n");
		ASSERT_EQ(std::string("--question"), dialog.panels.back()[1]);
		// choose() has already run the loop, so an empty list means the result is withheld, not
		// merely undelivered.
		EXPECT_TRUE(g_results.empty());
		// The question has a number of its own, so back() has to be read again here.
		dialog.finishPanel(dialog.numbers.back(), answer, "");
		loop.processReady();
		EXPECT_EQ(answer == 0 ? 1u : 0u, g_results.size()) << answer;
		EXPECT_EQ(0, dialog.pendingCount());
	}
	EXPECT_EQ("x.csv", g_results[0]["filename"]);
}

TEST_F(CFileDialogTest, ClosingTheEditorStopsItsPanels)
{
	EXPECT_EQ("", zem_test::takeText(dialog.showDialog(*owner, csvParams(CFileDialogParams::kOpen))));
	// The requests of one editor are found by the id of its event registry. Its panel is stopped
	// and the request dropped at once.
	dialog.cancelForRegistry(owner->getEventRegistryId());
	EXPECT_EQ(std::vector<pid_t>{4242}, dialog.stopped);
	EXPECT_EQ(0, dialog.pendingCount());
	// A panel may still report after it was stopped. Its number is no longer known, so even a
	// successful output must raise nothing.
	dialog.finishPanel(dialog.numbers.back(), 0, "/h/x.csv\n");
	loop.processReady();
	EXPECT_TRUE(g_results.empty());
}

// The real panel: a stand-in "zenity" on PATH answers, its output is read on the main loop.
TEST_F(CFileDialogTest, PanelProgramOutputIsReadOnTheLoop)
{
	zem_test::TempFolder bin;
	bin.write("zenity", "#!/bin/sh\nprintf '/h/picked\\n'\n");
	// Without the execute permission the script could not be started as a program.
	ASSERT_EQ(0, chmod(bin.file("zenity").c_str(), 0755));
	const char* oldPath = std::getenv("PATH");
	const std::string savedPath = oldPath != nullptr ? oldPath : "";
	// The folder goes in front so that this script is found before an installed zenity; the old
	// entries stay for whatever the script needs.
	setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);
	zem::CFileDialog real;
	EXPECT_EQ("", zem_test::takeText(real.showDialog(*owner, csvParams(CFileDialogParams::kSave))));
	// Can be restored right away, because showDialog has already started the program by the time
	// it returns.
	setenv("PATH", savedPath.c_str(), 1);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// Ends at the first result or after ten seconds, so a panel that never answers fails the count
	// below instead of hanging the run.
	while (g_results.empty() && std::chrono::steady_clock::now() < deadline)
		loop.pump(100'000'000);
	ASSERT_EQ(1u, g_results.size());
	EXPECT_EQ("picked.csv", g_results[0]["filename"]);
	EXPECT_EQ(0, real.pendingCount());
}

TEST_F(CFileDialogTest, PanelOutputSeededFuzzKeepsItsPromises)
{
	const std::string seed = "/home/u/a b.csv\n/home/u/c\n/x\n";
	std::mt19937 random(55);
	for (int round = 0; round < 4000; ++round)
	{
		std::vector<std::uint8_t> bytes(seed.begin(), seed.end());
		// Emptiness is tested before each change, as the position is taken modulo the size.
		for (int change = 0, changes = 1 + static_cast<int>(random() % 4); change < changes && !bytes.empty(); ++change)
			zem_test::mutateAt(bytes, random() % bytes.size(), random);
		ASSERT_TRUE(zem::test::checkPanelOutputBytes(bytes.data(), bytes.size())) << round;
	}
	// The length is given because construction from the bare literal would stop at the zero byte
	// and leave "/a". The six bytes are the five written ones and the literal's own terminator.
	// Such output must be refused as a whole, with no partial path in the results.
	const std::string withNul("/a\0b\n", 6);
	zem::CStringList results;
	EXPECT_FALSE(zem::CFileDialog::parsePanelOutput(withNul, false, results));
	EXPECT_EQ(0, results.count());
}

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID

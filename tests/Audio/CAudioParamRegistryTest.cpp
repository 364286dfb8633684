/*
 * Tests how registries claim parameters, take their programs at start, switch and rename them, and
 * apply value maps. Each test builds a registry instance, mostly from a bank of three presets
 * whose differing gain and ratio values show which program is live, and reads back values, names
 * and undo labels. The tests with threads let one thread type into a name parameter or hold its
 * lock while another works through the registry, because both paths need the registry mutex and
 * that parameter's lock. Tests that install app data scopes or a main loop keep the instance in an
 * inner block, so it is gone before they are removed.
 */
#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParamUndo.h"
#include "Core/CAppData.h"
#include "Core/CTypeCode.h"
#include "Core/CUpdateListener.h"
#include "Platform/CMainLoop.h"
#include "Audio/CAudioParamLock.h"
#include "support/AllocationHook.h"
#include "support/ByteMutation.h"
#include "support/LogCapture.h"
#include "support/ParamRegistryFixture.h"
#include "support/PresetListFuzzCheck.h"
#include "support/TempFolder.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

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
		// Kept as a bare address for comparison; the listener does not look into it.
		lastSender = info->sender;
	}
	int count = 0;
	const void* lastSender = nullptr;
};

// Names in program order. A registry without programs reports a count of 0 and so gives an empty
// list.
std::vector<std::string> programNames(CAudioParamRegistry* registry)
{
	std::vector<std::string> names;
	for (int i = 0; i < registry->getProgramCount(); ++i)
		names.push_back(text(registry->getProgramName(i)));
	return names;
}

// Joins the two parallel lists: entry i of from belongs to entry i of to, so {"a"} and {"b"} come
// out as "a=b".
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
	// Pairs are separated by blanks, and blanks alone mean no pairs. A doubled equals sign counts
	// as one, so "a==b" gives a=b, whereas a third part or an empty side is an error.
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
			// The message quotes the complete text that was passed in, not just the pair that
			// failed.
			EXPECT_EQ(instance.error, std::string("Invalid remapping string '") + c.text + "' defined.");
			continue;
		}
		ASSERT_EQ(instance.error, "");
		EXPECT_EQ(remapsOf(instance.master), c.remaps);
	}
}

// A registry takes the parameters whose full name begins with its own hierarchy prefix and knows
// them by the rest of the name.
TEST_F(CAudioParamRegistryTest, ClaimsByHierarchyPrefix)
{
	CRegistryInstance instance("");
	ASSERT_EQ(instance.error, "");
	CAudioParamRegistry* master = instance.master;

	// The collector uses the full name. The master's prefix is plugin.modMain, so the same
	// parameter is bypass-enable there.
	CAudioParam* bypass = instance.collector->getParam(CString("plugin.modMain.bypass-enable"));
	EXPECT_EQ(master->findParam(CString("bypass-enable")), bypass);
	// The prefix itself leaves no name behind and is not claimed. In modMainX the letters match
	// but no separator follows, so that is a different branch; cutting by length alone would have
	// produced the "X.y" looked up below.
	EXPECT_FALSE(master->claimParam(instance.collector->getParam(CString("plugin.modMain"))));
	EXPECT_FALSE(master->claimParam(instance.collector->getParam(CString("plugin.modMainX.y"))));
	EXPECT_EQ(master->findParam(CString("X.y")), nullptr);

	// Two registries can hold one parameter under different names: the master's prefix is shorter,
	// so its name keeps the io-params part.
	CAudioParam* sidechain = instance.param("io-params.sidechain");
	EXPECT_EQ(master->findParam(CString("io-params.sidechain")), sidechain);
	EXPECT_EQ(instance.io->findParam(CString("sidechain")), sidechain);

	// An enumerated registry keeps its parameters from every other registry.
	CAudioParam* power = instance.param("modKespCompressor.triode-params.power");
	EXPECT_EQ(instance.triode->findParam(CString("power")), power);
	EXPECT_EQ(master->findParam(CString("modKespCompressor.triode-params.power")), nullptr);
}

TEST_F(CAudioParamRegistryTest, MasterWithoutBankHasOneDefaultProgramAndLogsWhy)
{
	zem_test::CLogCapture log;
	// The bank file cannot be found. That must not stop the instance from being created, but the
	// log has to say which file it was.
	CRegistryInstance instance("file=\"NoSuchBank.cbf\" ");
	ASSERT_EQ(instance.error, "");
	EXPECT_EQ(programNames(instance.master), std::vector<std::string>{"zz99:Default"});
	CString idPart, textPart;
	CAudioParamRegistry::splitPresetName(instance.master->getProgramName(0), idPart, textPart);
	EXPECT_EQ(text(textPart), "Default");
	bool logged = false;
	for (const std::string& line : log.lines)
		logged = logged || line.find("NoSuchBank.cbf") != std::string::npos;
	EXPECT_TRUE(logged);
	// The factory bank exists even without a file: it is empty and has a default name, so callers
	// can use it without a null check.
	EXPECT_EQ(instance.master->getFactoryBank()->presets.count(), 0);
	EXPECT_EQ(text(instance.master->getFactoryBank()->name), "Factory ROM");
	// Definition defaults are the live values; the instance name starts empty.
	EXPECT_EQ(instance.value("gain"), 10.0);
	EXPECT_EQ(instance.textOf("instance-name"), "");
}

TEST_F(CAudioParamRegistryTest, MasterTakesFactoryPresetsAsProgramsAndStartsWithTheFirst)
{
	CRegistryInstance instance(threePresetBank());
	ASSERT_EQ(instance.error, "");
	EXPECT_EQ(programNames(instance.master), (std::vector<std::string>{"zz99:First", "zz99:Second", "zz99:Third"}));
	EXPECT_EQ(instance.master->getCurrentProgram(), 0);
	// 11 is the first preset's gain, while the definition's default is 10, so the first program
	// was applied and not just listed.
	EXPECT_EQ(instance.value("gain"), 11.0);
	EXPECT_EQ(instance.value("ratio"), 3.0);
	CStringList names;
	// Starts at a value the call would not return, so the -1 below proves that it was written.
	std::int32_t current = 7;
	// For the factory list there is no current entry, although program 0 is current in the
	// registry.
	instance.master->getPresetNames(true, names, current);
	EXPECT_EQ(names.count(), 3);
	EXPECT_EQ(current, -1);
	// The first program is also what a reset returns to.
	instance.setValue("gain", 50);
	instance.param("gain")->resetToDefaults(-1, -1, nullptr, CAudioParamApplyContext{}, false);
	// Returns to the program's 11 and not to the definition's 10: the first program has replaced
	// the defaults as well.
	EXPECT_EQ(instance.value("gain"), 11.0);
}

// Three instances follow one another: the first stores a default preset, the second starts from
// it, and the third meets a damaged item and falls back to the bank.
TEST_F(CAudioParamRegistryTest, StoredDefaultPresetBecomesProgramZeroWithItsInstanceName)
{
	zem_test::TempFolder folder;
	CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	// Moves the scopes' base to the temporary folder before an instance is built, since instances
	// look for the stored default when they start.
	for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
		scope->setBaseFolders(CString(), folder.string("prefs/"));
	{
		CRegistryInstance fresh(threePresetBank());
		ASSERT_EQ(fresh.error, "");
		EXPECT_EQ(fresh.textOf("instance-name"), "");

		// The editor's preset manager stores the user's default: a preset chunk.
		fresh.setValue("gain", 42);
		fresh.param("instance-name")->setString(0, 0, CString("Lead vocal"), nullptr, nullptr, CAudioParamApplyContext{});
		fresh.param("preset-name")->setString(0, 0, CString("My default"), nullptr, nullptr, CAudioParamApplyContext{});
		CAudioPreset preset;
		fresh.master->storeValues(&preset, -1);
		// Replaces the name storeValues() filled in with one that has the master's id, which is
		// the name program 0 must show later.
		preset.name = "zz99:My default";
		CWriteSeqBuffer out;
		ASSERT_EQ(preset.save(out), nullptr);
		CBuffer<std::uint8_t> bytes;
		out.takeData(bytes);
		// Written under the key and type code the next instance looks up. The junk further down
		// goes to the same place and replaces it.
		CAppData::getLocalScope()->writeData(CString("default-preset"), bytes, nullptr, typeCode("aprs"));
	}
	{
		CRegistryInstance instance(threePresetBank());
		ASSERT_EQ(instance.error, "");
		// The stored preset takes the place of program 0 only; the other two still come from the
		// bank.
		EXPECT_EQ(programNames(instance.master),
			(std::vector<std::string>{"zz99:My default", "zz99:Second", "zz99:Third"}));
		EXPECT_EQ(instance.value("gain"), 42.0);
		EXPECT_EQ(instance.textOf("instance-name"), "Lead vocal");
	}
	{
		// A damaged item is ignored.
		const std::uint8_t junk[] = {1, 2, 3};
		CBuffer<std::uint8_t> bytes;
		bytes.resize(3);
		for (int i = 0; i < 3; ++i)
			bytes[i] = junk[i];
		CAppData::getLocalScope()->writeData(CString("default-preset"), bytes, nullptr, typeCode("aprs"));
		zem_test::CLogCapture log;
		CRegistryInstance instance(threePresetBank());
		ASSERT_EQ(instance.error, "");
		// Three bytes are no readable preset. The instance still starts without error and program
		// 0 is the bank's own again.
		EXPECT_EQ(text(instance.master->getProgramName(0)), "zz99:First");
		EXPECT_EQ(instance.value("gain"), 11.0);
	}
	// Removed last, after the blocks above have destroyed their instances.
	CAppData::destroyScopes();
}

// Each program keeps its own values and its own undo history while another is current, and gets
// both back when it is picked again.
TEST_F(CAudioParamRegistryTest, ProgramSwitchesKeepEachProgramsEditsAndUndoHistory)
{
	CRegistryInstance instance(threePresetBank());
	ASSERT_EQ(instance.error, "");
	CAudioParamRegistry* master = instance.master;
	CRegistryListener listener(master);

	// 0 is already current, while -1 and 3 lie outside the three programs. In these cases nothing
	// changes and listeners hear nothing.
	for (std::int32_t index : {0, -1, 3})
	{
		SCOPED_TRACE(index);
		master->setCurrentProgram(index, nullptr);
		EXPECT_EQ(master->getCurrentProgram(), 0);
		EXPECT_EQ(listener.count, 0);
		EXPECT_EQ(instance.value("gain"), 11.0);
	}
	EXPECT_EQ(text(master->getProgramName(-1)), "");
	EXPECT_EQ(text(master->getProgramName(3)), "");

	instance.editValue("gain", 15, "Gain edit");
	// The second argument names who made the change. It comes back as the sender in the
	// notification, which lets a listener recognize its own calls.
	master->setCurrentProgram(2, &listener);
	EXPECT_GE(listener.count, 1);
	EXPECT_EQ(listener.lastSender, &listener);
	EXPECT_EQ(master->getCurrentProgram(), 2);
	EXPECT_EQ(instance.value("gain"), 33.0);
	EXPECT_EQ(instance.value("ratio"), 5.0);
	EXPECT_EQ(instance.textOf("preset-name"), "Third");
	// Program 2 has not been edited yet, so the "Gain edit" step of program 0 must not be visible
	// here.
	EXPECT_EQ(instance.history(), std::vector<std::string>{});

	instance.editValue("ratio", 9, "Ratio edit");
	master->setCurrentProgram(0, nullptr);
	// The edited 15 comes back and not the bank's 11, so leaving a program stores its live values.
	EXPECT_EQ(instance.value("gain"), 15.0);
	EXPECT_EQ(instance.value("ratio"), 3.0);
	EXPECT_EQ(instance.textOf("preset-name"), "First");
	EXPECT_EQ(instance.history(), std::vector<std::string>{"Gain edit"});
	// Undo acts on the program's own history.
	instance.undo->setPosition(0, true);
	// The step was recorded before two switches and still undoes to the value gain had before the
	// edit.
	EXPECT_EQ(instance.value("gain"), 11.0);

	master->setCurrentProgram(2, nullptr);
	// Undoing in program 0 did not touch what program 2 had put aside.
	EXPECT_EQ(instance.value("ratio"), 9.0);
	EXPECT_EQ(instance.history(), std::vector<std::string>{"Ratio edit"});

	// Registries other than the master have no programs.
	CStringList names;
	// A stale entry and a made-up index go in, so the checks show that both outputs are
	// overwritten even when there is nothing to report.
	names.add(CString("stale"));
	std::int32_t current = 5;
	instance.eq->getPresetNames(false, names, current);
	EXPECT_EQ(names.count(), 0);
	EXPECT_EQ(current, -1);
	EXPECT_EQ(instance.eq->getProgramCount(), 0);
	EXPECT_EQ(text(instance.eq->getProgramName(0)), "");
}

TEST_F(CAudioParamRegistryTest, PresetNamesFollowRenamesAndTheNameParameter)
{
	CRegistryInstance instance(threePresetBank());
	ASSERT_EQ(instance.error, "");
	CAudioParamRegistry* master = instance.master;
	CRegistryListener listener(master);

	// Only the text part is given; the registry puts its id in front. Renaming the current program
	// also updates the name parameter and records a step.
	master->renamePreset(0, CString("T"), nullptr);
	EXPECT_EQ(text(master->getProgramName(0)), "zz99:T");
	EXPECT_EQ(instance.textOf("preset-name"), "T");
	EXPECT_EQ(instance.history(), std::vector<std::string>{"Program name change"});
	EXPECT_GE(listener.count, 1);

	// Program 1 is not current, so its name changes without touching the name parameter or adding
	// an undo step.
	master->renamePreset(1, CString("Other"), nullptr);
	EXPECT_EQ(programNames(master), (std::vector<std::string>{"zz99:T", "zz99:Other", "zz99:Third"}));
	EXPECT_EQ(instance.textOf("preset-name"), "T");
	EXPECT_EQ(instance.history(), std::vector<std::string>{"Program name change"});
	master->renamePreset(3, CString("Nothing"), nullptr);
	EXPECT_EQ(programNames(master), (std::vector<std::string>{"zz99:T", "zz99:Other", "zz99:Third"}));

	// The editor types into the name parameter: the current program follows, no step of its own.
	instance.param("preset-name")->setString(0, 0, CString("Typed"), nullptr, nullptr, CAudioParamApplyContext{});
	EXPECT_EQ(text(master->getCurrentPresetName()), "zz99:Typed");
	EXPECT_EQ(instance.history(), std::vector<std::string>{"Program name change"});
	// Other groups of the name parameter are not the program's name.
	instance.param("preset-name")->setString(1, 0, CString("Group 2"), nullptr, nullptr, CAudioParamApplyContext{});
	EXPECT_EQ(text(master->getCurrentPresetName()), "zz99:Typed");

	// A user edit of a key-filter parameter marks the key-filter preset as the user's own.
	EXPECT_EQ(instance.textOf("modKespCompressor.eq-params.mode-name"), "Flat");
	// The step is filled by the calls below and then passed to the undo object. Nothing here
	// deletes it.
	auto* step = zemNew<CAudioParamUndoData>();
	step->label = "Key filter edit";
	{
		CAudioParam* freq = instance.param("modKespCompressor.eq-params.freq");
		// One lock spans the value write and the marking, and markUserPreset() is given that lock.
		// The inner block releases it before the step is added to the history.
		CAudioParamLock lock(freq, nullptr);
		instance.setValue("modKespCompressor.eq-params.freq", 2000, step);
		freq->markUserPreset(&lock, 0, step);
	}
	instance.undo->addEntry(step);
	EXPECT_EQ(instance.textOf("modKespCompressor.eq-params.mode-name"), "User");
	// The key-filter registry has its own name parameter, so marking its preset leaves the
	// master's program name alone.
	EXPECT_EQ(text(master->getCurrentPresetName()), "zz99:Typed");
	EXPECT_EQ(instance.textOf("preset-name"), "Typed");
	// The rename is part of the edit's step.
	instance.undo->setPosition(1, true);
	// Position 1 keeps "Program name change" and takes back the step after it. The name and the
	// frequency return together because both were recorded in that step.
	EXPECT_EQ(instance.textOf("modKespCompressor.eq-params.mode-name"), "Flat");
	EXPECT_EQ(instance.value("modKespCompressor.eq-params.freq"), 1000.0);

	// A registry neither master nor enumerated names its preset after its name parameter.
	CAudioPreset captured;
	// The id part is the registry's own and the text part comes from mode-name, which the undo
	// above has set back to Flat.
	instance.eq->storeValues(&captured, -1);
	EXPECT_EQ(text(captured.name), "ZMKF:Flat");
	EXPECT_NE(captured.values.findValue(CString("freq")), nullptr);
}

// Marking the preset as the user's own writes the name parameter under that parameter's lock:
// a thread holding it is waited for.
ZEM_THREAD_TEST_F(CAudioParamRegistryTest, MarkingTheUserPresetTakesTheNameParameterLock)
{
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "the wait is seen through the allocation hook";
	CRegistryInstance instance(threePresetBank());
	ASSERT_EQ(instance.error, "");
	CAudioParam* name = instance.param("modKespCompressor.eq-params.mode-name");
	CAudioParam* freq = instance.param("modKespCompressor.eq-params.freq");
	// The flags order the threads: held says the lock is taken, release lets the holder go, marked
	// says the marking got through.
	std::atomic<bool> held{false};
	std::atomic<bool> release{false};
	std::atomic<bool> marked{false};
	std::thread holder([&] {
		CAudioParamLock lock(name, nullptr);
		held = true;
		while (!release.load())
			std::this_thread::yield();
	});
	// The marker may start only once the lock is really held; otherwise it could finish first and
	// the test would show nothing.
	while (!held.load())
		std::this_thread::yield();
	// Read before the marker starts, so that a higher count afterwards can only come from a wait
	// begun since.
	const std::uint64_t waits = zem_test::trackedMutexWaits();
	std::thread marker([&] {
		// Opened on the marker's own thread and before it takes a lock, so that its wait is
		// counted.
		zem_test::CAllocationScope tracked;
		CAudioParamLock lock(freq, nullptr);
		freq->markUserPreset(&lock, 0, nullptr);
		marked = true;
	});
	// Ends either when the marker has run through, which is the failure, or when a wait has been
	// counted. No sleep or time limit is involved, so a slow machine does not change the result.
	while (!marked.load() && zem_test::trackedMutexWaits() == waits)
		std::this_thread::yield();
	// An EXPECT and not an ASSERT: returning here would destroy two threads that were not joined,
	// which ends the program.
	EXPECT_FALSE(marked.load()) << "written while another thread held the name parameter";
	// The holder spins until this is set, so it has to come before the joins.
	release = true;
	holder.join();
	marker.join();
	EXPECT_EQ(instance.textOf("modKespCompressor.eq-params.mode-name"), "User");
}

namespace {

// The parameters whose changes wait for the audio thread.
std::vector<CAudioParam*> pendingParams(CAudioParamCollector* collector)
{
	std::vector<CAudioParam*> params;
	// Takes the whole list away from the collector, so the call also serves to clear old changes.
	// The result may be null when nothing is waiting.
	CAudioParamChangeList* pending = collector->takePendingChanges();
	for (CAudioParamChange* change = pending != nullptr ? pending->head : nullptr; change != nullptr; change = change->next)
		params.push_back(change->param);
	// The list belongs to the taker and is freed here. The collected pointers lead to the
	// parameters, not to the freed entries.
	freeParamChangeList(pending);
	return params;
}

bool contains(const std::vector<CAudioParam*>& params, CAudioParam* param)
{
	return std::find(params.begin(), params.end(), param) != params.end();
}

// Types `rounds` names into `nameParam` on a thread of its own while the main thread runs
// `step(i)` as often, pumping `loop`; returns once both are done and the loop is drained.
template <typename Step>
void typeNamesBeside(CAudioParam* nameParam, CMainLoop& loop, int rounds, const Step& step)
{
	std::atomic<bool> typingDone{false};
	std::thread typist([&] {
		for (int i = 0; i < rounds; ++i)
			nameParam->setString(0, 0, CString("Typed ") + CString::fromInt(i).c_str(), nullptr, nullptr,
				CAudioParamApplyContext{});
		typingDone = true;
	});
	for (int i = 0; i < rounds; ++i)
	{
		step(i);
		(void)loop.pump(0);
	}
	// Keeps pumping while the typist works instead of going straight to join(), so work it leaves
	// for the main loop is still handled.
	while (!typingDone)
		(void)loop.pump(1000000);
	typist.join();
	// Even after the typist has ended, entries may remain in the loop. They are run here, before
	// the caller compares names.
	while (loop.pump(0) > 0)
	{
	}
}

} // namespace

TEST_F(CAudioParamRegistryTest, ApplyingAValueMapResetsWhatItLacksInTheSameStep)
{
	CRegistryInstance instance("");
	ASSERT_EQ(instance.error, "");
	CAudioPreset captured;
	instance.setValue("gain", 30);
	instance.master->storeValues(&captured, -1);
	// Captures storable and persistent values, never plain ones.
	EXPECT_NE(captured.values.findValue(CString("meter-mode")), nullptr);
	EXPECT_EQ(captured.values.findValue(CString("view-scale")), nullptr);
	EXPECT_NE(captured.values.findValue(CString("io-params.sidechain")), nullptr);

	CAudioPreset::CValueMap values;
	// The map holds a gain of 30, a meter-mode of 1 and a name without a parameter. The live
	// values set below all differ from what the map or a reset would give.
	values[CString("gain")] = *captured.values.findValue(CString("gain"));
	values[CString("meter-mode")] = *captured.values.findValue(CString("meter-mode"));
	values[CString("no-such-param")] = *captured.values.findValue(CString("gain"));
	instance.setValue("gain", 50);
	instance.setValue("ratio", 7);
	instance.setValue("meter-mode", 3);
	instance.setValue("view-scale", 2);
	(void)pendingParams(instance.collector);

	auto* step = zemNew<CAudioParamUndoData>();
	step->label = "Apply";
	// Passing the step in the context makes the writes and the resets go into one undo entry.
	const CAudioParamApplyContext context{step, nullptr, false};
	EXPECT_EQ(instance.master->applyValues(values, false, false, &context, -1, -1, false), nullptr);
	instance.undo->addEntry(step);
	EXPECT_EQ(instance.value("gain"), 30.0);
	EXPECT_EQ(instance.value("ratio"), 2.0); // lacking: reset to its definition
	EXPECT_EQ(instance.value("meter-mode"), 3.0); // persistent: not without includePersistent
	EXPECT_EQ(instance.value("view-scale"), 2.0); // not storable: left alone
	// Looking the name up gives an object without a definition, so applying the map did not turn
	// the unknown key into a real parameter.
	EXPECT_EQ(instance.collector->getParam(CString("plugin.modMain.no-such-param"))->getInfo(), nullptr);
	const std::vector<CAudioParam*> pending = pendingParams(instance.collector);
	// Both kinds of change must reach the audio thread: gain was written from the map, ratio was
	// reset because the map lacks it.
	EXPECT_TRUE(contains(pending, instance.param("gain")));
	EXPECT_TRUE(contains(pending, instance.param("ratio")));

	instance.undo->setPosition(0, true);
	EXPECT_EQ(instance.value("gain"), 50.0);
	EXPECT_EQ(instance.value("ratio"), 7.0);

	// The same map with the persistent flag set: meter-mode now goes from 3 to the captured 1.
	EXPECT_EQ(instance.master->applyValues(values, false, true, nullptr, -1, -1, false), nullptr);
	EXPECT_EQ(instance.value("meter-mode"), 1.0);
}

// Unlike loading a whole preset, applying a map does not check all values first: it stops at the
// bad one and keeps what came before.
TEST_F(CAudioParamRegistryTest, AFailingValueStopsTheMapButWhatWasWrittenReachesTheAudioThread)
{
	CRegistryInstance instance("");
	ASSERT_EQ(instance.error, "");
	CAudioPreset captured;
	instance.setValue("gain", 30);
	instance.setValue("ratio", 6);
	instance.master->storeValues(&captured, -1);
	instance.setValue("gain", 50);
	instance.setValue("ratio", 7);
	(void)pendingParams(instance.collector);

	CAudioPreset::CValueMap values;
	values[CString("gain")] = *captured.values.findValue(CString("gain"));
	// A reference into the map, used only up to the next insertion. The entry gets an intact copy
	// and then loses its last three bytes.
	CBuffer<std::uint8_t>& damaged = values[CString("io-params.sidechain")];
	damaged = *captured.values.findValue(CString("io-params.sidechain"));
	damaged.resize(damaged.size() - 3);
	values[CString("ratio")] = *captured.values.findValue(CString("ratio"));

	CErrorChain* error = instance.master->applyValues(values, false, false, nullptr, -1, -1, false);
	ASSERT_NE(error, nullptr);
	EXPECT_NE(text(CErrorChain::getText(error)).find("Audio/CAudioParamRegistry"), std::string::npos);
	CErrorChain::release(error);
	// Gain comes before the damaged entry and was written; ratio comes after it and keeps the live
	// 7 instead of the captured 6.
	EXPECT_EQ(instance.value("gain"), 30.0);
	EXPECT_EQ(instance.value("ratio"), 7.0);
	EXPECT_TRUE(contains(pendingParams(instance.collector), instance.param("gain")));
}

// Program switches take the registry mutex before the name parameter's lock; typing into the
// name parameter holds its lock when the registry follows. Neither may wait for the other.
ZEM_THREAD_TEST_F(CAudioParamRegistryTest, ConcurrentProgramSwitchesAndNameTypingNeverDeadlock)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	// Set before the instance is built and cleared after its block has ended, so the registry has
	// a main loop for its whole life.
	CMainLoop::setMain(&loop);
	{
		CRegistryInstance instance(threePresetBank());
		ASSERT_EQ(instance.error, "");
		CAudioParamRegistry* master = instance.master;
		CAudioParam* nameParam = instance.param("preset-name");
		// Cycles through programs 0, 1 and 2 while the other thread types. A deadlock would show
		// as a test that does not finish.
		typeNamesBeside(nameParam, loop, 10000, [&](int i) { master->setCurrentProgram(i % 3, nullptr); });

		CString idPart, textPart;
		CAudioParamRegistry::splitPresetName(master->getCurrentPresetName(), idPart, textPart);
		const std::string name = text(textPart);
		EXPECT_EQ(text(idPart), "zz99");
		// Which thread wrote last is open, but the registry and the name parameter must agree on
		// the result.
		EXPECT_EQ(name, instance.textOf("preset-name"));
		// The name must be one that somebody wrote in full; a mixture of two would match none of
		// these.
		const bool written = name.rfind("Typed ", 0) == 0 || name == "First" || name == "Second" || name == "Third";
		EXPECT_TRUE(written) << name;
	}
	CMainLoop::setMain(nullptr);
}

// A state's restore tells the registry's listeners of its programs; typing into the name parameter
// tells them of the new name, with the registry mutex taken. A listener that reads the names back
// (the editor's program list does) takes that mutex inside the notification: the restore must hold
// it around its notification too, or the two threads wait for each other.
ZEM_THREAD_TEST_F(CAudioParamRegistryTest, StateRestoresBesideNameTypingAndANameReaderNeverDeadlock)
{
	// Reads the program names from inside the notification, which makes the notifying thread ask
	// for the registry mutex a second time.
	class CNameReader : public CUpdateListener
	{
	public:
		explicit CNameReader(CAudioParamRegistry* registry) : m_registry(registry) { setNotifier(registry, nullptr); }
		~CNameReader() override { setNotifier(nullptr); }
		void onUpdate(const CUpdateInfo*) override
		{
			CStringList names;
			std::int32_t current = -1;
			m_registry->getPresetNames(false, names, current);
			// Counts only complete answers: all three names and a valid current program.
			if (names.count() == 3 && current >= 0)
				reads.fetch_add(1, std::memory_order_relaxed);
		}
		// Atomic because notifications arrive on the typing thread as well as on the one doing the
		// restores.
		std::atomic<int> reads{0};

	private:
		CAudioParamRegistry* m_registry;
	};

	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	CMainLoop::setMain(&loop);
	{
		CRegistryInstance instance(threePresetBank());
		ASSERT_EQ(instance.error, "");
		CAudioParamRegistry* master = instance.master;
		CAudioParam* nameParam = instance.param("preset-name");
		// The presets have names and no values; the test is about the names and the locks around
		// them.
		CAudioPresetBank restored;
		for (const char* name : {"zz99:One", "zz99:Two", "zz99:Three"})
			restored.presets.addNew()->name = name;
		CNameReader reader(master);
		constexpr int kRounds = 2000;
		typeNamesBeside(nameParam, loop, kRounds, [&](int i) {
			master->restoreCurrentProgram(i % 3, nullptr);
			master->restoreOtherPrograms(restored, nullptr);
		});
		// With 2000 typed names and 2000 restore rounds, at least 4000 notifications must have
		// read a full list.
		EXPECT_GE(reader.reads.load(), 2 * kRounds);
	}
	CMainLoop::setMain(nullptr);
}

TEST_F(CAudioParamRegistryTest, EnumeratedPresetListsReadTheFirstBankAndFailCleanly)
{
	CAudioPresetBank first;
	first.name = "triode";
	for (const char* name : {"ZMTR:Warm;W", "ZMTR:Hot;H"})
	{
		CAudioPreset* preset = first.presets.addNew();
		preset->name = name;
		preset->values[CString("power")].resize(4);
	}
	CWriteSeqBuffer out;
	// A count of two is followed by the same bank twice. The reader returns just the first, so two
	// presets are expected and not four.
	const std::int32_t count = 2;
	ASSERT_EQ(out.write(&count, 4), nullptr);
	ASSERT_EQ(first.save(out), nullptr);
	ASSERT_EQ(first.save(out), nullptr);
	CBuffer<std::uint8_t> item;
	out.takeData(item);
	const std::vector<std::uint8_t> bytes(item.data(), item.data() + item.size());

	CAudioPresetBank* bank = nullptr;
	// The bank comes back through the last argument and belongs to the caller, who deletes it.
	ASSERT_EQ(CAudioParamRegistry::readPresetList(bytes.data(), static_cast<std::int32_t>(bytes.size()), bank), nullptr);
	ASSERT_NE(bank, nullptr);
	EXPECT_EQ(bank->presets.count(), 2);
	EXPECT_EQ(text(bank->presets[1]->name), "ZMTR:Hot;H");
	zemDelete(bank);

	// A count of zero is valid: no error, and the pointer, which still held the address of the
	// deleted bank, is set to null.
	const std::int32_t none = 0;
	EXPECT_EQ(CAudioParamRegistry::readPresetList(reinterpret_cast<const std::uint8_t*>(&none), 4, bank), nullptr);
	EXPECT_EQ(bank, nullptr);
	// Length 0 has no data, 3 ends inside the four-byte count, and 9 ends inside the first bank.
	for (std::int32_t cut : {0, 3, 9})
	{
		CErrorChain* error = CAudioParamRegistry::readPresetList(bytes.data(), cut, bank);
		EXPECT_NE(error, nullptr) << cut;
		CErrorChain::release(error);
		// Deleted after a failed read too, since whatever the pointer holds then is the caller's.
		zemDelete(bank);
	}

	// The seed is fixed, so a failing round can be repeated from its number alone.
	std::mt19937 random(20261213);
	for (int round = 0; round < 3000; ++round)
	{
		std::vector<std::uint8_t> damaged = bytes;
		// One to three changes per round, each at a position within the current size; empty data
		// ends the loop before the modulo could divide by zero.
		for (unsigned changes = 1 + random() % 3; changes > 0 && !damaged.empty(); --changes)
			zem_test::mutateAt(damaged, random() % damaged.size(), random);
		// Either outcome of the read may be fine here, as damage can leave a readable list. The
		// helper judges whether the read was sound.
		ASSERT_TRUE(zem_test::presetListReadIsSound(damaged.data(), damaged.size())) << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

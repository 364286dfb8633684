/*
 * Tests how a parameter registry loads, hands out and exchanges presets and banks. Most tests
 * follow one path: values are set on a registry instance, captured into a preset, saved to bytes,
 * overwritten with other values and then loaded back, after which live values, preset names and
 * undo labels are compared. The helpers at the top turn presets into bytes and error chains into
 * plain text, an empty text standing for success. Loads that fail are also checked for leaving the
 * state as it was, by comparing values or a freshly acquired preset.
 */
#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParamUndo.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringList.h"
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

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CRegistryInstance;
using zem_test::text;

namespace {

using Bytes = std::vector<std::uint8_t>;

class CAudioParamRegistryPresetsTest : public zem_test::CParamRegistryFixture
{
};

// Counts the registry's notifications. It attaches in the constructor and detaches in the
// destructor, so declare it after the instance it watches: locals are destroyed in reverse order,
// and the detach then happens while the registry still exists.
class CRegistryListener : public CUpdateListener
{
public:
	explicit CRegistryListener(CAudioParamRegistry* registry) { setNotifier(registry, nullptr); }
	~CRegistryListener() override { setNotifier(nullptr); }
	void onUpdate(const CUpdateInfo*) override { ++count; }
	int count = 0;
};

// Runs save against a memory stream and returns what was written. The callback reports failure
// through a non-null error chain. The check is an EXPECT because gtest's ASSERT macros need a
// function that returns void.
template <typename Save>
Bytes bytesOf(Save&& save)
{
	CWriteSeqBuffer out;
	EXPECT_EQ(save(out), nullptr);
	CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	return Bytes(bytes.data(), bytes.data() + bytes.size());
}

Bytes presetBytes(const CAudioPreset& preset)
{
	return bytesOf([&](COutputStream& out) { return preset.save(out); });
}

Bytes bankBytes(const CAudioPresetBank& bank)
{
	return bytesOf([&](COutputStream& out) { return bank.save(out); });
}

// The error text's first line, or "" on success.
std::string activate(CAudioParamRegistry* registry, const Bytes& bytes, bool includePersistent = false, int group = -1)
{
	CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	return zem_test::takeFirstLine(registry->activatePreset(reader, includePersistent, group));
}

// Follows the convention of activate(): an empty result means the bank was taken. There is no
// group argument, a bank being loaded as a whole.
std::string activateBank(CAudioParamRegistry* registry, const Bytes& bytes)
{
	CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	return zem_test::takeFirstLine(registry->activateBank(reader, true));
}

// Returns the preset's bytes, whatever the call wrote even if it failed, so a caller that expects
// an error must pass the error pointer. With fromFactory false, index -1 asks for the current
// program rather than a numbered one.
Bytes acquire(CAudioParamRegistry* registry, bool fromFactory, int index, int group, std::string* error = nullptr)
{
	CWriteSeqBuffer out;
	// This local hides the imported text() helper for the rest of the function.
	const std::string text = zem_test::takeFirstLine(registry->acquirePreset(fromFactory, index, group, out));
	if (error != nullptr)
		*error = text;
	CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	return Bytes(bytes.data(), bytes.data() + bytes.size());
}

// The master's current state as a preset named name.
CAudioPreset captured(const CRegistryInstance& instance, const char* name)
{
	CAudioPreset preset;
	instance.master->storeValues(&preset, -1);
	// Has to follow storeValues(), which fills in a name of its own that this one replaces.
	preset.name = name;
	return preset;
}

// A value blob of one real parameter: its group 0 holds the values.
CBuffer<std::uint8_t> realBlob(const char* name, const std::vector<double>& values)
{
	CAudioParamStorage storage;
	storage.reset(1, 0, false, false);
	CAudioParamValueBlock block;
	// The storage prepares the block first; the assignments below then override single fields of
	// it, so they must come after this call.
	storage.setBlockFormat(block);
	block.group = 0;
	// One element for each value: {2} makes a single-element blob, {0, 1, 2, 3} one of four.
	block.elementCount = static_cast<std::int32_t>(values.size());
	block.isReplacing = true;
	// The block only points at the caller's vector, which therefore has to live until setValues()
	// has run.
	block.values = values.data();
	block.dataSet = &storage.dataSet;
	storage.setValues(block);
	CWriteSeqBuffer out;
	// A blob begins with the parameter's name, followed by the saved storage. The order must match
	// what the registry reads back.
	EXPECT_EQ(out.writeString(CString(name)), nullptr);
	EXPECT_EQ(storage.save(out, -1), nullptr);
	CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	return bytes;
}

} // namespace

// Covers the id check, the reset of values a preset lacks, and the rule that one activation is one
// undo step however many parameters it touches.
TEST_F(CAudioParamRegistryPresetsTest, ActivatingPresetsChecksTheIdAndRecordsOneStep)
{
	CRegistryInstance instance("");
	ASSERT_EQ(instance.error, "");
	instance.setValue("gain", 40);
	instance.setValue("ratio", 8);
	CAudioPreset drumBus = captured(instance, "zz99:Drum Bus");
	// The preset now holds gain 40 but no ratio, so the load below has to decide what happens to a
	// parameter it does not mention.
	drumBus.values.erase(drumBus.values.find(CString("ratio")));
	const Bytes drumBytes = presetBytes(drumBus);
	// Moves the live values away from the captured ones; otherwise a load that did nothing would
	// look like one that worked.
	instance.setValue("gain", 20);
	instance.setValue("ratio", 5);

	// The part before the colon is the id a registry compares. The eq registry's presets carry
	// ZMKF, so zz99 is turned down.
	EXPECT_EQ(activate(instance.eq, drumBytes), "Incompatible preset.");
	// A name without an id part is refused as well, even by the registry the values came from.
	CAudioPreset nameless = drumBus;
	nameless.name = "Drum Bus";
	EXPECT_EQ(activate(instance.master, presetBytes(nameless)), "Incompatible preset.");
	// Both refusals must leave the values from before and add no undo step.
	EXPECT_EQ(instance.value("gain"), 20.0);
	EXPECT_EQ(instance.history(), std::vector<std::string>{});

	EXPECT_EQ(activate(instance.master, drumBytes), "");
	EXPECT_EQ(instance.value("gain"), 40.0);
	EXPECT_EQ(instance.value("ratio"), 2.0); // lacking: back to its definition
	EXPECT_EQ(text(instance.master->getCurrentPresetName()), "zz99:Drum Bus");
	EXPECT_EQ(instance.textOf("preset-name"), "Drum Bus");
	EXPECT_EQ(instance.history(), std::vector<std::string>{"Master preset activate"});
	// Going back to position 0 restores gain and ratio together, which shows that the reset of the
	// lacking ratio was recorded in the same step as the loaded gain.
	instance.undo->setPosition(0, true);
	EXPECT_EQ(instance.value("gain"), 20.0);
	EXPECT_EQ(instance.value("ratio"), 5.0);

	// A routing preset for one channel group is labelled with the group's name.
	instance.param("io-params.group-names")->setString(0, 2, CString("3"), nullptr, nullptr, CAudioParamApplyContext{});
	CAudioPreset routing;
	routing.name = "ZMIO:Side";
	routing.values[CString("sidechain")] = realBlob("sidechain", {2});
	// The load is aimed at group 2 alone. The label below shows "3" because that is the name just
	// given to group 2, not because of its index.
	EXPECT_EQ(activate(instance.io, presetBytes(routing), false, 2), "");
	EXPECT_EQ(instance.value("io-params.sidechain", 2), 2.0);
	// There is a single entry: the earlier activation had been undone, and recording a new step
	// drops the undone ones.
	EXPECT_EQ(instance.history(), std::vector<std::string>{"Routing preset activate (3)"});
}

// A registry that keeps what its presets do not hold ("is-keeping-unlisted-params", as the routing
// registry does, so that a routing preset leaves the host's inputs and side-chain alone): its
// presets change only their own parameters; without it the others go back to their definitions.
TEST_F(CAudioParamRegistryPresetsTest, AKeepingRegistrysPresetLeavesWhatItDoesNotHold)
{
	// Runs the same two loads with and without the attribute, so the only difference between the
	// passes is the registry's setting.
	for (const bool keeping : {false, true})
	{
		SCOPED_TRACE(keeping);
		CRegistryInstance instance("", "plugin=audio", keeping ? "is-keeping-unlisted-params=\"true\"" : "");
		ASSERT_EQ(instance.error, "");
		instance.setValue("io-params.sidechain", 2);
		// A preset whose one value no parameter of the registry takes.
		CAudioPreset other;
		other.name = "ZMIO:Other";
		other.values[CString("no-such-param")] = realBlob("no-such-param", {1});
		EXPECT_EQ(activate(instance.io, presetBytes(other)), "");
		// The preset has nothing for the side-chain. A keeping registry leaves the 2 set above;
		// the other one falls back to the definition's 0.
		EXPECT_EQ(instance.value("io-params.sidechain"), keeping ? 2.0 : 0.0);
		// What a preset holds it sets either way.
		CAudioPreset side;
		side.name = "ZMIO:Side";
		side.values[CString("sidechain")] = realBlob("sidechain", {3});
		EXPECT_EQ(activate(instance.io, presetBytes(side)), "");
		EXPECT_EQ(instance.value("io-params.sidechain"), 3.0);
	}
}

// A write of every group in one program is no part of another whose record lacks the key: that
// program shows the definition's default in every group, held or not, as it is processed.
TEST_F(CAudioParamRegistryPresetsTest, AnAllGroupsWriteDoesNotLeakIntoAProgramLackingTheKey)
{
	CRegistryInstance instance("");
	ASSERT_EQ(instance.error, "");
	// Captured and stripped before gain is written to all groups, so the preset's bytes cannot
	// contain anything of that write.
	CAudioPreset lacking = captured(instance, "zz99:Without gain");
	lacking.values.erase(lacking.values.find(CString("gain")));
	const Bytes lackingBytes = presetBytes(lacking);
	instance.setValue("gain", 50, nullptr, ALL_GROUPS);
	instance.handOver();
	// Reads a group other than 0 to make sure the write really spread; without this the checks
	// below could pass for the wrong reason.
	ASSERT_EQ(instance.param("gain")->currentValues.getElement(1, 0)[0], 50.0);

	for (const int group : {-1, 0})
	{
		SCOPED_TRACE(group);
		// Written again in each pass, because the activation of the pass before has already put
		// gain back to its default.
		instance.setValue("gain", 50, nullptr, ALL_GROUPS);
		EXPECT_EQ(activate(instance.master, lackingBytes, false, group), "");
		instance.handOver();
		// 10 is gain's default in its definition. Several groups are read because a reset limited
		// to the activated group would leave 50 in the others.
		for (const int g : {0, 1, 3})
		{
			EXPECT_EQ(instance.param("gain")->currentValues.getElement(g, 0)[0], 10.0) << g;
			// The values used for processing are a separate set, brought up to date by the
			// handOver() above, so both sets are checked.
			EXPECT_EQ(instance.param("gain")->processValues.getElement(g, 0)[0], 10.0) << g;
		}
	}
}

// One unreadable value must reject the whole preset before anything is written, including values
// whose own bytes are intact.
TEST_F(CAudioParamRegistryPresetsTest, ADamagedValueChangesNothing)
{
	CRegistryInstance instance("");
	ASSERT_EQ(instance.error, "");
	instance.setValue("gain", 40);
	CAudioPreset preset = captured(instance, "zz99:Broken");
	// A reference into the preset's map, so the resize below damages the preset itself and not a
	// copy.
	CBuffer<std::uint8_t>& ratio = *preset.values.findValue(CString("ratio"));
	ratio.resize(ratio.size() - 2);
	instance.setValue("gain", 20);
	// editValue() records an undo step while setValue() without a step does not, which is why the
	// history at the end holds exactly this one edit.
	instance.editValue("ratio", 6);

	const Bytes bytes = presetBytes(preset);
	CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	// Calls the registry directly instead of through activate(), since that helper keeps just the
	// first line and the message may stand further down the chain.
	CErrorChain* error = instance.master->activatePreset(reader, false, -1);
	ASSERT_NE(error, nullptr);
	EXPECT_NE(text(CErrorChain::getText(error)).find("Invalid value of parameter 'ratio' in the preset."), std::string::npos);
	// The caller owns a returned chain and has to release it after reading its text.
	CErrorChain::release(error);
	// The preset's gain of 40 was readable, yet the live 20 must remain.
	EXPECT_EQ(instance.value("gain"), 20.0);
	EXPECT_EQ(instance.value("ratio"), 6.0);
	EXPECT_EQ(text(instance.master->getCurrentPresetName()), "zz99:Default");
	EXPECT_EQ(instance.history(), std::vector<std::string>{"Edit"});
}

// Follows a three-program registry through a refused bank, a bank that is too long and one that is
// too short, watching names, values and the undo history parked with each program.
TEST_F(CAudioParamRegistryPresetsTest, BanksReplaceTheProgramsTheyCover)
{
	CRegistryInstance instance(threePresetBank());
	ASSERT_EQ(instance.error, "");
	CAudioParamRegistry* master = instance.master;
	// Builds a bank whose presets differ by gain alone: the first gets 60, the second 61 and so
	// on, so a later gain value tells which preset was loaded. It changes the live gain as it goes
	// and leaves it at 11.
	auto bankOf = [&](std::vector<const char*> names) {
		CAudioPresetBank bank;
		bank.name = "Loaded";
		double gain = 60;
		for (const char* name : names)
		{
			instance.setValue("gain", gain++);
			*bank.presets.addNew() = captured(instance, name);
		}
		instance.setValue("gain", 11);
		return bankBytes(bank);
	};
	// Only the third preset has a foreign id. That is enough to refuse the bank, and the two
	// fitting ones must not be taken either.
	const Bytes foreign = bankOf({"zz99:A", "zz99:B", "ZMKF:C"});
	const Bytes four = bankOf({"zz99:A", "zz99:B", "zz99:C", "zz99:D"});
	const Bytes one = bankOf({"zz99:A"});
	const auto names = [&] {
		std::vector<std::string> result;
		for (int i = 0; i < master->getProgramCount(); ++i)
			result.push_back(text(master->getProgramName(i)));
		return result;
	};

	EXPECT_EQ(activateBank(master, foreign), "Incompatible bank.");
	EXPECT_EQ(names(), (std::vector<std::string>{"zz99:First", "zz99:Second", "zz99:Third"}));
	EXPECT_EQ(activateBank(instance.eq, one), "Activating bank in a non-master registry is an error.");

	// Gives program 0 an undo step, which is put aside when the next line switches to program 1.
	// The bank load must discard that history too.
	instance.editValue("ratio", 9);
	master->setCurrentProgram(1, nullptr);
	EXPECT_EQ(activateBank(master, four), "");
	// The bank has four presets but the registry three programs, so the number of programs stays
	// and D is left out.
	EXPECT_EQ(names(), (std::vector<std::string>{"zz99:A", "zz99:B", "zz99:C"}));
	// Program 1 is current and receives the second preset, B, whose gain is 61.
	EXPECT_EQ(instance.value("gain"), 61.0);
	EXPECT_EQ(instance.history(), std::vector<std::string>{});
	master->setCurrentProgram(0, nullptr);
	EXPECT_EQ(instance.history(), std::vector<std::string>{}); // its parked history went with it
	EXPECT_EQ(instance.value("gain"), 60.0);

	// Fewer presets: the rest stay; the current program, not replaced, keeps its values.
	master->setCurrentProgram(2, nullptr);
	instance.setValue("gain", 77);
	CRegistryListener listener(master);
	EXPECT_EQ(activateBank(master, one), "");
	EXPECT_EQ(names(), (std::vector<std::string>{"zz99:A", "zz99:B", "zz99:C"}));
	// The bank covers program 0 alone while program 2 is current, so the 77 set by hand must
	// survive.
	EXPECT_EQ(instance.value("gain"), 77.0);
	// Listeners are told even though the current program did not change, because the program list
	// may have.
	EXPECT_GE(listener.count, 1);
}

namespace {

// Lists the collector's parameter names, so comparing two lists shows whether a load created a
// parameter.
std::vector<std::string> paramNames(const CRegistryInstance& instance)
{
	CStringList names;
	instance.collector->getParamNames(names);
	std::vector<std::string> result;
	for (int i = 0; i < names.count(); ++i)
		result.push_back(text(*names[i]));
	return result;
}

// Names no parameter has: names no definition declares, or other spellings of "gain" (names
// resolve as object paths: empty parts are skipped, "^" goes to the parent, "#" picks an index).
std::vector<std::string> namesOfNoParameter(bool spellings)
{
	// The short lists hold hand-picked forms; the loop below adds a thousand more of the same
	// kind, each a distinct key in the preset's map.
	std::vector<std::string> names = spellings
		? std::vector<std::string>{".gain", "..gain", "gain.", "gain#0", "gain#", "^modMain.gain", "io-params.^gain"}
		: std::vector<std::string>{"no-such", "io-params", "modKespCompressor.eq-params", "io-params^gain"};
	for (int i = 0; i < 1000; ++i)
		names.push_back(spellings ? "v" + std::to_string(i) + "^modMain.gain" : "no-such-" + std::to_string(i));
	return names;
}

} // namespace

// Values under names no parameter has are left out wherever they come from: a preset, a bank's
// program, the programs of a restored state, also once such a program is picked. None becomes a
// parameter (one would stay for good, walked by every later load and written into every later
// state), and no program keeps them: the registry holds and captures what it does after the
// same values without them.
TEST_F(CAudioParamRegistryPresetsTest, ValuesUnderNamesNoParameterHasAreLeftOut)
{
	enum class EPath
	{
		kPreset,
		kBank,
		kRestoredPrograms,
	};
	const struct
	{
		const char* what;
		bool spellings;
		EPath path;
	} cases[] = {
		{"undefined names in a preset", false, EPath::kPreset},
		{"spellings in a preset", true, EPath::kPreset},
		{"spellings in a bank's other program", true, EPath::kBank},
		{"undefined names in a restored program", false, EPath::kRestoredPrograms},
		{"spellings in a restored program", true, EPath::kRestoredPrograms},
	};
	for (const auto& c : cases)
	{
		// Each case works on two identical instances. One loads the clean data, the other the same
		// data plus the unknown names, and from then on they must agree byte for byte.
		SCOPED_TRACE(c.what);
		CRegistryInstance expected(threePresetBank());
		CRegistryInstance instance(threePresetBank());
		ASSERT_EQ(instance.error, "");
		const std::vector<std::string> names = paramNames(instance);
		for (CRegistryInstance* each : {&instance, &expected})
		{
			each->setValue("gain", 44);
			each->setValue("ratio", 8);
		}
		const CAudioPreset clean = captured(instance, "zz99:Loaded");
		CAudioPreset dirty = clean;
		// The unknown names carry gain's intact blob, so they can be rejected only for their name
		// and not for unreadable contents.
		for (const std::string& name : namesOfNoParameter(c.spellings))
			dirty.values[CString(name.c_str())] = *clean.values.findValue(CString("gain"));
		// Back to 11, so that the loaded 44 can be told from a value that was simply left
		// standing.
		for (CRegistryInstance* each : {&instance, &expected})
			each->setValue("gain", 11);
		zem_test::CLogCapture log;
		// Feeds the preset in through the case's path. In the bank paths it is program 1, between
		// two clean ones, while program 0 is current.
		const auto load = [&](CRegistryInstance& target, const CAudioPreset& preset) {
			CAudioPresetBank bank;
			for (int i = 0; i < 3; ++i)
				*bank.presets.addNew() = i == 1 ? preset : clean;
			switch (c.path)
			{
			case EPath::kPreset:
				EXPECT_EQ(activate(target.master, presetBytes(preset)), "");
				break;
			case EPath::kBank:
				EXPECT_EQ(activateBank(target.master, bankBytes(bank)), "");
				break;
			case EPath::kRestoredPrograms:
				// A restore checks the bank first and then hands it over as a separate call, in
				// this order.
				EXPECT_EQ(zem_test::takeFirstLine(target.master->checkBank(bank)), "");
				target.master->restoreOtherPrograms(bank, nullptr);
				break;
			}
		};
		const auto bank = [](CRegistryInstance& target) {
			return bytesOf([&](COutputStream& out) { return target.master->acquireBank(false, out); });
		};
		load(expected, clean);
		load(instance, dirty);
		// Compared before any program switch, so names kept in a program that has not been picked
		// yet show up as well.
		EXPECT_TRUE(bank(instance) == bank(expected)) << "programs keep values of names no parameter has";
		// The extra values sit in program 1, which is not current after a bank or restore. Picking
		// it applies its values, and going back to 0 stores it again. A preset goes straight into
		// the current program, so that case needs no switch.
		if (c.path != EPath::kPreset)
			for (CRegistryInstance* each : {&instance, &expected})
			{
				each->master->setCurrentProgram(1, nullptr);
				each->master->setCurrentProgram(0, nullptr);
			}
		EXPECT_EQ(paramNames(instance), names);
		const Bytes preset = acquire(instance.master, false, -1, -1);
		EXPECT_TRUE(preset == acquire(expected.master, false, -1, -1));
		EXPECT_TRUE(bank(instance) == bank(expected));
		// A third instance loads the captured preset, which shows that the saved state itself
		// creates no parameter and reproduces the same bytes.
		CRegistryInstance fresh(threePresetBank());
		EXPECT_EQ(activate(fresh.master, preset), "");
		EXPECT_TRUE(acquire(fresh.master, false, -1, -1) == preset);
		EXPECT_EQ(paramNames(fresh), names);
	}
}

TEST_F(CAudioParamRegistryPresetsTest, AcquiringPresetsAndBanks)
{
	CRegistryInstance instance(threePresetBank());
	ASSERT_EQ(instance.error, "");
	CAudioParamRegistry* master = instance.master;
	std::string error;
	instance.setValue("gain", 44);
	CAudioPreset current;
	const Bytes bytes = acquire(master, false, -1, -1);
	CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	ASSERT_EQ(current.load(reader), nullptr);
	EXPECT_EQ(text(current.name), "zz99:First");
	// Comparing saved forms covers every stored value at once, among them the gain of 44 set
	// above.
	EXPECT_EQ(presetBytes(current), presetBytes(captured(instance, "zz99:First")));

	(void)acquire(master, true, 3, -1, &error);
	// The bank has three presets, so 3 is the first index past the end, and index 2 further down
	// is the last that works.
	EXPECT_EQ(error, "Invalid preset index 3 specified.");
	(void)acquire(master, false, 5, -1, &error);
	EXPECT_EQ(error, "Invalid preset index 5 specified.");
	EXPECT_FALSE(acquire(master, true, 2, -1, &error).empty());
	EXPECT_EQ(error, "");

	CAudioPreset eqPreset;
	// Asks a registry that is not the master for factory preset 9. The request and the index are
	// not errors there; it hands out its current preset, named ZMKF:Flat.
	const Bytes eqBytes = acquire(instance.eq, true, 9, -1, &error);
	EXPECT_EQ(error, "");
	CMemoryReader eqReader(eqBytes.data(), static_cast<std::int32_t>(eqBytes.size()));
	ASSERT_EQ(eqPreset.load(eqReader), nullptr);
	EXPECT_EQ(text(eqPreset.name), "ZMKF:Flat");

	// Set while program 0 is current. The loop below expects the acquired bank to carry this same
	// name in each program, the ones not current included.
	instance.param("instance-name")->setString(0, 0, CString("Bus 1"), nullptr, nullptr, CAudioParamApplyContext{});
	CWriteSeqBuffer out;
	ASSERT_EQ(master->acquireBank(false, out), nullptr);
	CBuffer<std::uint8_t> bankData;
	out.takeData(bankData);
	CAudioPresetBank bank;
	CMemoryReader bankReader(bankData.data(), bankData.size());
	ASSERT_EQ(bank.load(bankReader), nullptr);
	EXPECT_EQ(text(bank.name), "Session Bank");
	ASSERT_EQ(bank.presets.count(), 3);
	const CBuffer<std::uint8_t>* first = bank.presets[0]->values.findValue(CString("instance-name"));
	ASSERT_NE(first, nullptr);
	for (const CAudioPreset* program : bank.presets)
	{
		const CBuffer<std::uint8_t>* name = program->values.findValue(CString("instance-name"));
		ASSERT_NE(name, nullptr);
		EXPECT_EQ(Bytes(name->data(), name->data() + name->size()), Bytes(first->data(), first->data() + first->size()));
	}
	CWriteSeqBuffer nowhere;
	EXPECT_EQ(zem_test::takeFirstLine(instance.eq->acquireBank(false, nowhere)),
		"Acquiring bank in a non-master registry is an error.");
}

// Saved bytes must recreate the same state in another instance, and loading then saving again must
// give identical bytes.
TEST_F(CAudioParamRegistryPresetsTest, StatesRoundTripThroughAFreshInstance)
{
	const std::string bankFile = threePresetBank();
	Bytes preset;
	Bytes bank;
	{
		// The source lives in its own block and is gone before the target is created, so only the
		// two byte vectors can carry state across.
		CRegistryInstance source(bankFile);
		ASSERT_EQ(source.error, "");
		source.setValue("gain", 12.5);
		source.param("instance-name")->setString(0, 0, CString("Keys"), nullptr, nullptr, CAudioParamApplyContext{});
		preset = acquire(source.master, false, -1, -1);
		CWriteSeqBuffer out;
		ASSERT_EQ(source.master->acquireBank(false, out), nullptr);
		CBuffer<std::uint8_t> data;
		out.takeData(data);
		bank.assign(data.data(), data.data() + data.size());
	}
	CRegistryInstance target(bankFile);
	ASSERT_EQ(target.error, "");
	EXPECT_EQ(activate(target.master, preset, true), "");
	EXPECT_EQ(target.textOf("instance-name"), "Keys");
	EXPECT_EQ(acquire(target.master, false, -1, -1), preset);
	EXPECT_EQ(activateBank(target.master, bank), "");
	CWriteSeqBuffer out;
	ASSERT_EQ(target.master->acquireBank(false, out), nullptr);
	CBuffer<std::uint8_t> data;
	out.takeData(data);
	EXPECT_EQ(Bytes(data.data(), data.data() + data.size()), bank);

	// Every truncation of a saved state fails with a message and changes nothing.
	target.setValue("gain", 3);
	// Taken with gain at 3 while the saved preset has 12.5, so a truncated load that applied even
	// part of its values would show in the final comparison.
	const Bytes before = acquire(target.master, false, -1, -1);
	// Tries each shorter length from 0 up to one byte less than the whole preset.
	for (std::size_t cut = 0; cut < preset.size(); ++cut)
	{
		const Bytes part(preset.begin(), preset.begin() + static_cast<std::ptrdiff_t>(cut));
		ASSERT_NE(activate(target.master, part, true), "") << cut;
	}
	// Steps by 7 through the bank, trying lengths 0, 7, 14 and so on.
	for (std::size_t cut = 0; cut < bank.size(); cut += 7)
	{
		const Bytes part(bank.begin(), bank.begin() + static_cast<std::ptrdiff_t>(cut));
		ASSERT_NE(activateBank(target.master, part), "") << cut;
	}
	EXPECT_EQ(acquire(target.master, false, -1, -1), before);
}

// Goes through three sources of a preset other than a stream given by the host: the factory bank,
// the default preset a reset returns to, and the shadow copy used for A/B comparison.
TEST_F(CAudioParamRegistryPresetsTest, FactoryDefaultAndShadowPresets)
{
	CRegistryInstance instance(threePresetBank());
	ASSERT_EQ(instance.error, "");
	CAudioParamRegistry* master = instance.master;

	master->activateFactoryPreset(2);
	EXPECT_EQ(text(master->getCurrentPresetName()), "zz99:Third");
	EXPECT_EQ(instance.value("gain"), 33.0);
	EXPECT_EQ(instance.history(), std::vector<std::string>{"ROM preset activate"});
	EXPECT_EQ(text(master->getFactoryBank()->presets[0]->name), "zz99:First");
	// Index 3 is past the last of three presets: the call does nothing, and the history must not
	// gain a second step.
	master->activateFactoryPreset(3);
	EXPECT_EQ(instance.history(), std::vector<std::string>{"ROM preset activate"});

	// The default preset sets what a master reset returns to, not the live values.
	instance.setValue("gain", 55);
	const Bytes defaults = presetBytes(captured(instance, "zz99:Mine"));
	instance.setValue("gain", 66);
	CMemoryReader reader(defaults.data(), static_cast<std::int32_t>(defaults.size()));
	// Gain is 66 here and 55 in the bytes. Storing the default must leave the 66 alone; the reset
	// below is what brings in the 55.
	master->setDefaultPreset(reader);
	EXPECT_EQ(instance.value("gain"), 66.0);
	instance.setValue("meter-mode", 3);
	master->activateDefaultPreset();
	EXPECT_EQ(instance.value("gain"), 55.0);
	EXPECT_EQ(instance.value("meter-mode"), 3.0); // persistent: kept
	EXPECT_EQ(instance.history(), (std::vector<std::string>{"ROM preset activate", "Master reset"}));

	// A/B: a first exchange without an update changes nothing; two restore everything.
	master->exchangeShadowPreset();
	EXPECT_EQ(instance.value("gain"), 55.0);
	// Copies the current state, gain 55, to the shadow side. The edit that follows belongs to the
	// live side alone.
	master->updateShadowPreset();
	instance.editValue("gain", 70, "B edit");
	const std::vector<std::string> historyB = instance.history();
	const std::string nameB = text(master->getCurrentPresetName());
	master->exchangeShadowPreset();
	EXPECT_EQ(instance.value("gain"), 55.0);
	// The shadow side was filled before the edit, so its history is the same minus the "B edit"
	// step.
	EXPECT_EQ(instance.history().size(), historyB.size() - 1);
	master->exchangeShadowPreset();
	EXPECT_EQ(instance.value("gain"), 70.0);
	EXPECT_EQ(instance.history(), historyB);
	EXPECT_EQ(text(master->getCurrentPresetName()), nameB);
}

TEST_F(CAudioParamRegistryPresetsTest, SelectorValuesApplyEnumeratedPresets)
{
	zem_test::TempFolder folder;
	CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	// All three scopes use the temporary folder as their base, so this comes before data is
	// written or an instance is built.
	for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
		scope->setBaseFolders(CString(), folder.string("prefs/"));
	CAudioPresetBank triodes;
	for (int i = 0; i < 4; ++i)
	{
		CAudioPreset* preset = triodes.presets.addNew();
		preset->name = CString("ZMTR:Tube ") + CString::fromInt(i).c_str();
		// The four presets hold power 0.1, 0.2, 0.3 and 0.4, so a power value identifies the
		// preset that was applied.
		preset->values[CString("power")] = realBlob("power", {0.1 * (i + 1)});
	}
	CWriteSeqBuffer out;
	// The stored item starts with a four-byte count of banks, followed by the banks themselves;
	// here there is one.
	const std::int32_t count = 1;
	ASSERT_EQ(out.write(&count, 4), nullptr);
	ASSERT_EQ(triodes.save(out), nullptr);
	CBuffer<std::uint8_t> item;
	out.takeData(item);
	// Must be stored before the instance is built, which then has an enumerated bank from the
	// start.
	CAppData::getLocalScope()->writeData(CString("triode-presets"), item, nullptr, typeCode("alst"));
	{
		CRegistryInstance instance("");
		ASSERT_EQ(instance.error, "");
		ASSERT_NE(instance.triode->getEnumBank(), nullptr);
		const char* power = "modKespCompressor.triode-params.power";
		struct CCase
		{
			double selector;
			double power;
		};
		// Selector 2.5 rounds up to index 3 and gives 0.4; 1.0 gives 0.2. For -0.5 and 4.0 there
		// is no preset, and power becomes 0.5, which none of the four holds. The order matters: an
		// in-range case precedes each of these, so 0.5 cannot be a leftover.
		for (const CCase& c : {CCase{2.5, 0.4}, CCase{-0.5, 0.5}, CCase{1.0, 0.2}, CCase{4.0, 0.5}})
		{
			SCOPED_TRACE(c.selector);
			instance.setValue("triode", c.selector);
			EXPECT_NEAR(instance.value(power), c.power, 1e-12);
		}
	}
	// Comes after the instance's block has ended, so the scopes exist for its whole lifetime.
	CAppData::destroyScopes();
}

TEST_F(CAudioParamRegistryPresetsTest, RoutingCheckFollowsTheInstancesAbilities)
{
	// One vector entry is one element of the routing parameter. An empty vector leaves the
	// parameter out of the preset altogether.
	struct CCase
	{
		std::vector<double> msPairs;
		std::vector<double> sidechain;
		std::vector<double> sidechainMute;
		bool hasMidSide;
		bool hasSidechain;
		bool fits;
	};
	// Row one needs no ability: no pair is switched on and side-chain element i holds i. With
	// ms-pairs {1, 0} a pair is on, which takes mid/side. Side-chain {1, 0} departs from its own
	// indexes, and a mute of 1 is set, so both take the side-chain ability.
	const CCase cases[] = {
		{{0, 0, 0, 0}, {0, 1, 2, 3}, {}, false, false, true},
		{{1, 0}, {}, {}, false, true, false},
		{{1, 0}, {}, {}, true, false, true},
		{{}, {}, {1}, true, false, false},
		{{}, {1, 0}, {}, true, false, false},
		{{}, {1, 0}, {}, true, true, true},
	};
	for (const CCase& c : cases)
	{
		CAudioPreset::CValueMap values;
		if (!c.msPairs.empty())
			values[CString("ms-pairs")] = realBlob("ms-pairs", c.msPairs);
		if (!c.sidechain.empty())
			values[CString("sidechain")] = realBlob("sidechain", c.sidechain);
		if (!c.sidechainMute.empty())
			values[CString("sidechain-mute")] = realBlob("sidechain-mute", c.sidechainMute);
		EXPECT_EQ(checkPresetRouting(values, c.hasMidSide, c.hasSidechain), c.fits);
	}
	// A blob with no bytes cannot be read as a routing value, and that counts as a failed test.
	EXPECT_FALSE(testRoutingValue(CBuffer<std::uint8_t>(), 0));
}

// Damages valid data at random positions and requires each refused load to leave the state
// untouched.
TEST_F(CAudioParamRegistryPresetsTest, FuzzedPresetsAndBanksFailCleanly)
{
	const std::string bankFile = threePresetBank();
	CRegistryInstance instance(bankFile);
	ASSERT_EQ(instance.error, "");
	const Bytes preset = acquire(instance.master, false, -1, -1);
	CWriteSeqBuffer out;
	ASSERT_EQ(instance.master->acquireBank(false, out), nullptr);
	CBuffer<std::uint8_t> data;
	out.takeData(data);
	const Bytes bank(data.data(), data.data() + data.size());
	// A fixed seed makes the sequence the same in each run, so the round number printed on failure
	// is enough to find the case again.
	std::mt19937 random(7421);
	zem_test::CLogCapture log;
	for (int round = 0; round < 400; ++round)
	{
		const bool isBank = round % 2 != 0;
		Bytes damaged = isBank ? bank : preset;
		// Makes one to three changes. The size is read afresh each time because a change may
		// shorten the data, and the loop stops on empty data, where the modulo would divide by
		// zero.
		for (unsigned changes = 1 + random() % 3; changes > 0 && !damaged.empty(); --changes)
			zem_test::mutateInPlace(damaged, random() % damaged.size(), random);
		// Taken anew each round, since damaged data that is still accepted may change the state
		// for the rounds after it.
		const Bytes before = acquire(instance.master, false, -1, -1);
		const std::string error = isBank ? activateBank(instance.master, damaged) : activate(instance.master, damaged, true);
		if (!error.empty())
		{
			ASSERT_EQ(acquire(instance.master, false, -1, -1), before) << round;
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

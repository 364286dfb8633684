// The plug-in's authored presets through the registries of a real instance: the factory bank
// "FactoryROM.cbf" and the enumerated triode and valve-stage lists, over the shared
// definitions of "SharedData.xml".
#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioPresetBank.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CMemoryReader.h"
#include "support/ByteMutation.h"
#include "support/InstancePresetFuzzCheck.h"
#include "support/LogCapture.h"
#include "support/PluginPresetInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CPluginPresetInstance;
using zem_test::PresetBytes;
using zem_test::text;

namespace {

// The position is the program number used by the tests below: 3 is Smooth Vocals, 4 is Drum Slam
// and 11 is Bright Limiter. The part before the colon is an id, and the rest is the text shown.
const char* const kFactoryNames[] = {"zz99:Default", "zz99:Perky Rap", "zz99:Relaxed Rap", "zz99:Smooth Vocals",
	"zz99:Drum Slam", "zz99:Sticky MasterComp", "zz99:Acoustic Guitar", "zz99:Electric Guitar",
	"zz99:Vintage Bus Compressor", "zz99:Drum Bus", "zz99:Vintage MasterComp", "zz99:Bright Limiter", "zz99:De-Esser",
	"zz99:2A"};

// The keys are in sorted order because they are compared with a walk through a preset's value map,
// so a new key has to go in at its sorted place. "audio.modMain." in front of a key gives the name
// of its definition.
const char* const kFactoryKeys[] = {"bypass-enable", "groupsel", "instance-name", "io-params.group-names",
	"io-params.grouping", "io-params.in-channel-names", "io-params.in-routing", "io-params.ms-pairs",
	"io-params.out-routing", "io-params.show-all-channels", "io-params.sidechain", "io-params.sidechain-mute",
	"modKespCompressor.attack", "modKespCompressor.eq-params.bw", "modKespCompressor.eq-params.freq",
	"modKespCompressor.eq-params.gain", "modKespCompressor.eq-params.mode", "modKespCompressor.eq-params.mode-name",
	"modKespCompressor.eq-params.prevmode", "modKespCompressor.feedback", "modKespCompressor.keygain",
	"modKespCompressor.keysrc", "modKespCompressor.knee", "modKespCompressor.outgain", "modKespCompressor.punch", "modKespCompressor.ratio",
	"modKespCompressor.release", "modKespCompressor.threshold", "modKespCompressor.vintcomp", "oversampling",
	"preset-name"};

// The tree is declared after the application data, so it is built later and destroyed first.
class CAudioParamRegistryContentTest : public ::testing::Test
{
protected:
	zem_test::CEmptyAppData appData;
	zem_test::CConverterTree tree;
};

// Looks the definition up below the process-wide shared object. A missing one fails the test but
// still returns a reference, to an empty static description, so the caller can carry on.
const CAudioParamInfo& infoOf(const std::string& definition)
{
	auto* def = dynamic_cast<CAudioParamDef*>(CObject::sharedObject()->findObject(CString(definition.c_str())));
	static const CAudioParamInfo none{};
	EXPECT_NE(def, nullptr) << definition;
	return def != nullptr ? def->getInfo() : none;
}

// A value blob read back with its definition's format; the name it carries goes to name.
bool decode(const CBuffer<std::uint8_t>& blob, const CAudioParamInfo& info, CAudioParamStorage& storage, std::string& name)
{
	// A blob is the definition's name followed by the stored values. The storage has to take on
	// the definition's element size, type and grouping before it loads. When either read fails,
	// the result is false and name keeps its old content.
	CMemoryReader reader(blob.data(), blob.size());
	CString written;
	storage.reset(info.elementSize, info.dataType, info.isSingleGroup, info.isSingleElement);
	if (zem_test::takeFirstLine(reader.readString(written)) != "" || zem_test::takeFirstLine(storage.load(reader)) != "")
		return false;
	name = text(written);
	return true;
}

// Every element of every group, numbers as they are and texts as their strings.
std::vector<std::string> elementsOf(const CAudioParamStorage& storage, int group)
{
	std::vector<std::string> result;
	for (int e = 0; e < storage.getGroupLength(group); ++e)
	{
		// Text parameters store the index of an item as their number, so the text itself comes
		// from the storage's own data set. Two storages can therefore be compared by content even
		// if their indices differ. Numbers are printed with six decimals.
		const double v = storage.getGroupValues(group)[e];
		result.push_back(storage.dataType == kParamDataString ? text(storage.dataSet.getString(static_cast<int>(v)))
															  : std::to_string(v));
	}
	return result;
}

// Returns the first preset with exactly this name, id included, and fails the test when there is
// none.
const CAudioPreset* presetNamed(const CAudioPresetBank& bank, const char* name)
{
	for (const CAudioPreset* preset : bank.presets)
		if (text(preset->name) == name)
			return preset;
	ADD_FAILURE() << name;
	return nullptr;
}

// Group 0 element e of a preset's value, with its definition below the prefix.
double presetValue(const CAudioPreset& preset, const char* key, int element = 0, const char* prefix = "audio.modMain.")
{
	// A missing key, an unreadable blob or an absent element gives NaN. Comparing NaN for equality
	// or order is false, so the caller's check fails and does not pass on a made-up value.
	const CAudioPreset::CValueMap::Node* entry = preset.values.find(CString(key));
	if (entry == nullptr)
		return std::nan("");
	CAudioParamStorage storage;
	std::string name;
	if (!decode(entry->value, infoOf(std::string(prefix) + key), storage, name))
		return std::nan("");
	const double* v = storage.getElement(0, element);
	return v != nullptr ? *v : std::nan("");
}

// The constant is 20 / ln 10, so a factor of 1 gives 0 dB and a factor of 0.5 about -6.02 dB.
double decibels(double factor) { return 8.685889638065037 * std::log(factor); }

TEST_F(CAudioParamRegistryContentTest, FactoryBankHoldsItsPresetsInRange)
{
	CAudioPresetBank bank;
	ASSERT_EQ(zem_test::takeFirstLine(bank.loadFromResource(CString("FactoryROM.cbf"))), "");
	EXPECT_EQ(text(bank.name), "Factory ROM");
	ASSERT_EQ(bank.presets.count(), 14);
	for (int p = 0; p < 14; ++p)
	{
		const CAudioPreset& preset = *bank.presets[p];
		SCOPED_TRACE(kFactoryNames[p]);
		EXPECT_EQ(text(preset.name), kFactoryNames[p]);
		std::vector<std::string> keys;
		for (auto it = preset.values.begin(); it != preset.values.end(); ++it)
			keys.push_back(text(it->key));
		// Comparing whole lists catches a key too many as well as a missing one, in every preset.
		EXPECT_EQ(keys, std::vector<std::string>(std::begin(kFactoryKeys), std::end(kFactoryKeys)));
		for (const char* key : kFactoryKeys)
		{
			SCOPED_TRACE(key);
			const std::string definition = std::string("audio.modMain.") + key;
			const CAudioParamInfo& info = infoOf(definition);
			CAudioParamStorage storage;
			std::string name;
			ASSERT_TRUE(decode(preset.values.find(CString(key))->value, info, storage, name));
			// The blob must carry the full name of the definition it was decoded with.
			EXPECT_EQ(name, definition);
			// A per-group value is the same in every channel group.
			EXPECT_EQ(storage.groupCount, info.isSingleGroup ? 1 : 8);
			for (int g = 0; g < storage.groupCount; ++g)
				EXPECT_EQ(elementsOf(storage, g), elementsOf(storage, 0));
			const CAudioParamStorage& defaults = info.defValues;
			// Routing, bypass, group selection and instance name belong to the session and not to
			// the sound, so the presets leave them at their defaults. The first preset, "Default",
			// has to match the defaults for every key.
			const bool isRouting = std::string(key).find("io-params.") == 0 || std::string(key) == "instance-name"
				|| std::string(key) == "bypass-enable" || std::string(key) == "groupsel";
			if (p == 0 || isRouting)
			{
				EXPECT_EQ(elementsOf(storage, 0), elementsOf(defaults, 0)) << "the definition's defaults";
			}
			// Texts are left out of the range check because their stored numbers are item indices.
			if (info.dataType != kParamDataReal)
				continue;
			// The lower bound is picked from both limits, so the check holds whichever way round a
			// definition gives them.
			const double low = std::fmin(info.minValues[0], info.maxValues[0]);
			const double high = std::fmax(info.minValues[0], info.maxValues[0]);
			for (int e = 0; e < storage.getGroupLength(0); ++e)
			{
				const double v = storage.getGroupValues(0)[e];
				EXPECT_TRUE(std::isfinite(v) && v >= low && v <= high) << v;
			}
		}
		CString idPart, textPart;
		// The "preset-name" value holds only the text part: for "zz99:Perky Rap" it is "Perky
		// Rap".
		CAudioParamRegistry::splitPresetName(preset.name, idPart, textPart);
		CAudioParamStorage nameStorage;
		std::string ignored;
		ASSERT_TRUE(decode(preset.values.find(CString("preset-name"))->value, infoOf("audio.modMain.preset-name"), nameStorage, ignored));
		EXPECT_EQ(elementsOf(nameStorage, 0), std::vector<std::string>{text(textPart)});
	}
}

TEST_F(CAudioParamRegistryContentTest, FactoryPresetsFitTheirNames)
{
	CAudioPresetBank bank;
	ASSERT_EQ(zem_test::takeFirstLine(bank.loadFromResource(CString("FactoryROM.cbf"))), "");
	// The ratio is stored as a slope, so 10:1 is 0.1 and a harder ratio is a smaller number. The
	// attack is stored in seconds.
	const char* ratio = "modKespCompressor.ratio";
	const char* attack = "modKespCompressor.attack";
	// Vintage ones run through the triode stages.
	for (const char* name : {"zz99:Vintage Bus Compressor", "zz99:Vintage MasterComp", "zz99:2A"})
		EXPECT_EQ(presetValue(*presetNamed(bank, name), "modKespCompressor.vintcomp"), 1.0) << name;
	// The limiter: a high ratio (a slope of at most 1/10) and an attack below a millisecond.
	const CAudioPreset& limiter = *presetNamed(bank, "zz99:Bright Limiter");
	EXPECT_LE(presetValue(limiter, ratio), 0.1);
	EXPECT_LT(presetValue(limiter, attack), 0.001);
	// The de-esser keys on a band between 5 and 8 kHz and reacts fast.
	const CAudioPreset& deEsser = *presetNamed(bank, "zz99:De-Esser");
	// One and the same band has to be switched to a mode other than 0 and lie in the frequency
	// range. A disabled band at 6 kHz does not count.
	bool hasSibilanceBand = false;
	for (int band = 0; band < 5; ++band)
	{
		const double mode = presetValue(deEsser, "modKespCompressor.eq-params.mode", band);
		const double freq = presetValue(deEsser, "modKespCompressor.eq-params.freq", band);
		hasSibilanceBand = hasSibilanceBand || (mode != 0.0 && freq >= 5000.0 && freq <= 8000.0);
	}
	EXPECT_TRUE(hasSibilanceBand);
	EXPECT_LE(presetValue(deEsser, attack), 0.001);
	// Drum Slam compresses hard: far more than the default setting.
	const CAudioPreset& slam = *presetNamed(bank, "zz99:Drum Slam");
	const CAudioPreset& defaults = *presetNamed(bank, "zz99:Default");
	// The default threshold is -15, so this asks for -25 or lower. The preset has -30.
	EXPECT_LE(presetValue(slam, "modKespCompressor.threshold"), presetValue(defaults, "modKespCompressor.threshold") - 10.0);
	EXPECT_LE(presetValue(slam, ratio), 0.25);
	// The output gain is stored as a linear factor, so it is converted before it is compared with
	// 0 dB.
	EXPECT_NEAR(decibels(presetValue(defaults, "modKespCompressor.outgain")), 0.0, 1e-9);
}

TEST_F(CAudioParamRegistryContentTest, AnInstanceOffersTheFactoryPrograms)
{
	CPluginPresetInstance instance;
	ASSERT_EQ(instance.error, "");
	ASSERT_EQ(instance.master->getProgramCount(), 14);
	for (int p = 0; p < 14; ++p)
		EXPECT_EQ(text(instance.master->getProgramName(p)), kFactoryNames[p]);
	// A new instance starts out with the values of the first factory preset.
	EXPECT_EQ(instance.value("modKespCompressor.threshold"), -15.0);
	EXPECT_EQ(instance.textOf("preset-name"), "Default");

	// Taken before the activation, so that the later comparison shows whether activating a preset
	// wrote into the factory bank.
	const PresetBytes factory = instance.acquireBank(true);
	instance.master->activateFactoryPreset(3);
	EXPECT_EQ(text(instance.master->getCurrentPresetName()), "zz99:Smooth Vocals");
	EXPECT_EQ(instance.textOf("preset-name"), "Smooth Vocals");
	EXPECT_EQ(instance.history(), std::vector<std::string>{"ROM preset activate"});
	EXPECT_EQ(instance.value("modKespCompressor.threshold"), -20.0);
	// The second argument is the channel group. A factory preset holds the same value for all
	// eight, so group 5 has to follow group 0.
	EXPECT_EQ(instance.value("modKespCompressor.threshold", 5), -20.0) << "every channel group";
	EXPECT_EQ(instance.value("modKespCompressor.feedback"), 1.0);
	EXPECT_EQ(instance.acquireBank(true), factory) << "the factory bank does not change";
	// The activation is a single history entry, so going back to position 0 undoes the threshold
	// and the preset name together.
	instance.undo->setPosition(0, false);
	EXPECT_EQ(instance.value("modKespCompressor.threshold"), -15.0);
	EXPECT_EQ(instance.textOf("preset-name"), "Default");
}

// What a parameter writes for each of the 31 keys is what the factory bank holds: after a
// factory preset is applied, capturing it gives its own blobs back.
TEST_F(CAudioParamRegistryContentTest, FactoryPresetsRoundTripThroughInstances)
{
	CPluginPresetInstance instance;
	ASSERT_EQ(instance.error, "");
	CAudioPresetBank factory;
	ASSERT_EQ(zem_test::takeFirstLine(factory.loadFromResource(CString("FactoryROM.cbf"))), "");
	// This name is not part of the sound and has to survive each activation below. The last check
	// of the loop finds it again in an instance restored from the saved preset.
	instance.param("instance-name")->setString(0, 0, CString("Snare top"), nullptr, nullptr, CAudioParamApplyContext{});
	for (int p = 0; p < 14; ++p)
	{
		SCOPED_TRACE(kFactoryNames[p]);
		instance.master->activateFactoryPreset(p);
		const PresetBytes saved = instance.acquire();
		CAudioPreset captured;
		CMemoryReader reader(saved.data(), static_cast<std::int32_t>(saved.size()));
		ASSERT_EQ(zem_test::takeFirstLine(captured.load(reader)), "");
		EXPECT_EQ(text(captured.name), kFactoryNames[p]);
		for (const char* key : kFactoryKeys)
		{
			// The factory blob holds the default name while the captured one holds "Snare top", so
			// these two differ by design.
			if (std::string(key) == "instance-name")
				continue;
			const auto* mine = factory.presets[p]->values.find(CString(key));
			const auto* theirs = captured.values.find(CString(key));
			ASSERT_NE(theirs, nullptr) << key;
			EXPECT_EQ(PresetBytes(mine->value.data(), mine->value.data() + mine->value.size()),
				PresetBytes(theirs->value.data(), theirs->value.data() + theirs->value.size()))
				<< key;
		}
		// A new instance for each preset keeps values of the previous one from hiding something
		// that was not restored. Saving it again must give the same bytes.
		CPluginPresetInstance fresh;
		ASSERT_EQ(fresh.error, "");
		ASSERT_EQ(fresh.activate(saved), "");
		EXPECT_EQ(fresh.acquire(), saved);
		EXPECT_EQ(fresh.textOf("instance-name"), "Snare top");
	}
	// The whole session bank the same way.
	instance.master->setCurrentProgram(4, nullptr);
	// Program 4 has a threshold of -30 in every channel group, and only group 1 is changed to -33.
	// After the restore both numbers must be in place, which shows that the bank keeps groups
	// apart.
	instance.setValue("modKespCompressor.threshold", -33.0, nullptr, 1);
	const PresetBytes session = instance.acquireBank();
	CPluginPresetInstance fresh;
	ASSERT_EQ(fresh.error, "");
	// The new instance is moved to program 4 as well, so that the values read below belong to the
	// edited program.
	fresh.master->setCurrentProgram(4, nullptr);
	ASSERT_EQ(fresh.activateBank(session), "");
	EXPECT_EQ(fresh.acquireBank(), session);
	EXPECT_EQ(fresh.value("modKespCompressor.threshold", 1), -33.0);
	EXPECT_EQ(fresh.value("modKespCompressor.threshold", 0), -30.0);
}

TEST_F(CAudioParamRegistryContentTest, ComparingFactoryPresetsRestoresEverything)
{
	CPluginPresetInstance instance;
	ASSERT_EQ(instance.error, "");
	instance.master->activateFactoryPreset(4);
	// Stores the current state, Drum Slam, as the shadow. The limiter activated next replaces only
	// the current state, so the exchange below has two different presets to swap.
	instance.master->updateShadowPreset();
	instance.master->activateFactoryPreset(11);
	const PresetBytes limiter = instance.acquire();
	const std::vector<std::string> history = instance.history();
	instance.master->exchangeShadowPreset();
	EXPECT_EQ(instance.textOf("preset-name"), "Drum Slam");
	// A ratio of 8:1, stored as its slope 0.125.
	EXPECT_EQ(instance.value("modKespCompressor.ratio"), 1.0 / 8.0);
	// The undo history travels with the state: the shadow brings back its own, which holds just
	// the one activation made before it was stored.
	EXPECT_EQ(instance.history(), std::vector<std::string>{"ROM preset activate"});
	// A second exchange must undo the first completely, in the saved bytes, the preset name and
	// the history.
	instance.master->exchangeShadowPreset();
	EXPECT_EQ(instance.acquire(), limiter);
	EXPECT_EQ(text(instance.master->getCurrentPresetName()), "zz99:Bright Limiter");
	EXPECT_EQ(instance.history(), history);
}

TEST_F(CAudioParamRegistryContentTest, TriodeAndValveStageListsChainTheirSelections)
{
	CPluginPresetInstance instance;
	ASSERT_EQ(instance.error, "");
	const CAudioPresetBank* triodes = instance.triode->getEnumBank();
	const CAudioPresetBank* stages = instance.korrenta->getEnumBank();
	ASSERT_NE(triodes, nullptr);
	ASSERT_NE(stages, nullptr);
	ASSERT_GE(triodes->presets.count(), 2);
	ASSERT_LE(triodes->presets.count(), 17);
	ASSERT_GE(stages->presets.count(), 1);
	ASSERT_LE(stages->presets.count(), 9);

	// The triode selector's states are the triode presets' long and short names.
	const CAudioParamInfo& selector = infoOf("audio.modMain.modKespCompressor.korrenta-params.triode");
	// The selector has one state per preset, in the same order, so its value can be used directly
	// as an index into the bank.
	ASSERT_EQ(selector.stateNames.count(), triodes->presets.count());
	for (int i = 0; i < triodes->presets.count(); ++i)
	{
		const std::string name = text(triodes->presets[i]->name);
		ASSERT_EQ(name.rfind("ZMTR:", 0), 0u) << name;
		const std::size_t semicolon = name.find(';');
		ASSERT_NE(semicolon, std::string::npos) << name;
		// The id "ZMTR:" takes five characters, so the long name runs from position 5 to the
		// semicolon. The short name is at most seven characters after it: "ZMTR:Alpha;Alp" would
		// give "Alpha" and "Alp".
		EXPECT_EQ(text(*selector.stateNames[i]), name.substr(5, semicolon - 5));
		EXPECT_EQ(text(*selector.stateShortNames[i]), name.substr(semicolon + 1, 7));
	}

	// Every valve-stage preset has at least one stage, and each stage names an existing triode.
	const char* prefix = "modKespCompressor.korrenta-params.";
	const char* triodePrefix = "modKespCompressor.triode-params.";
	for (int k = 0; k < stages->presets.count(); ++k)
	{
		const CAudioPreset& preset = *stages->presets[k];
		SCOPED_TRACE(text(preset.name));
		EXPECT_EQ(text(preset.name).rfind("ZMKR:", 0), 0u);
		// Choosing a valve stage preset starts a chain: it sets the number of stages and a triode
		// for each, and each triode choice in turn fills that stage's element of the triode
		// parameters. Everything below reads the result of this one change.
		instance.setValue("modKespCompressor.korrenta", k);
		const int count = static_cast<int>(instance.value(std::string(prefix) + "count"));
		EXPECT_GE(count, 1);
		// The triode selector holds one element per stage, so its length has to follow the count.
		EXPECT_EQ(instance.param(std::string(prefix) + "triode")->currentValues.getGroupLength(0), count);
		for (int stage = 0; stage < count; ++stage)
		{
			// The arguments after the name are the channel group and the element, here the stage.
			// The range is asserted because the value is used as an index into the triode bank
			// right after.
			const int chosen = static_cast<int>(instance.value(std::string(prefix) + "triode", 0, stage));
			ASSERT_GE(chosen, 0);
			ASSERT_LT(chosen, triodes->presets.count());
			// The triode registry applied that preset to the stage's element.
			const double power =
				presetValue(*triodes->presets[chosen], "power", 0, "audio.modMain.modKespCompressor.triode-params.");
			// Both sides come from the same preset value, so they are compared exactly.
			EXPECT_EQ(instance.value(std::string(triodePrefix) + "power", 0, stage), power) << stage;
		}
	}
}

// Saved sessions that were damaged: cuts of preset and bank records and seeded byte changes in
// both are refused with a message and change nothing, or are taken and then save and restore
// exactly.
TEST_F(CAudioParamRegistryContentTest, DamagedSessionsFailCleanly)
{
	zem_test::CInstancePresetFuzzCheck fuzz;
	ASSERT_EQ(fuzz.error, "");
	fuzz.target.master->activateFactoryPreset(4);
	fuzz.target.param("instance-name")->setString(0, 0, CString("Kick in"), nullptr, nullptr, CAudioParamApplyContext{});
	// The first byte tells the checker which kind of record follows, 0 for a preset and 1 for a
	// bank. The cuts begin at length 1 and the changes at position 1, so this byte stays intact.
	PresetBytes preset{0};
	PresetBytes bank{1};
	for (std::uint8_t byte : fuzz.target.acquire())
		preset.push_back(byte);
	for (std::uint8_t byte : fuzz.target.acquireBank())
		bank.push_back(byte);
	zem_test::CLogCapture log;
	// Every cut of the record's head and tail, and one in every stretch of 11 bytes between; a
	// bank (fourteen such presets) likewise with stretches of 97 bytes.
	for (std::size_t cut = 1; cut < preset.size(); cut += cut < 256 || cut + 64 > preset.size() ? 1 : 11)
		ASSERT_EQ(fuzz.check(preset.data(), cut), "") << "preset cut at " << cut;
	// The step is 1 below 256 bytes and again within the last 64, and 97 in between, which keeps
	// the number of checks on the large bank manageable.
	for (std::size_t cut = 1; cut < bank.size(); cut += cut < 256 || cut + 64 > bank.size() ? 1 : 97)
		ASSERT_EQ(fuzz.check(bank.data(), cut), "") << "bank cut at " << cut;
	// A fixed seed makes the round number in a failure message enough to repeat it.
	std::mt19937 random(90210);
	for (int round = 0; round < 300; ++round)
	{
		// Even rounds damage the preset and odd ones the bank, each starting from an undamaged
		// copy.
		PresetBytes damaged = round % 2 == 0 ? preset : bank;
		// Each round makes one to three changes. The position is 1 plus a remainder below size -
		// 1, so it lies between 1 and the last byte.
		for (unsigned changes = 1 + random() % 3; changes > 0; --changes)
			zem_test::mutateInPlace(damaged, 1 + random() % (damaged.size() - 1), random);
		ASSERT_EQ(fuzz.check(damaged.data(), damaged.size()), "") << "round " << round;
	}
}

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID

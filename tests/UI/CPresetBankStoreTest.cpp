/*
 * Checks that a list of preset banks survives the trip through an application data item and that a
 * list which does not read is refused as a whole. Banks are saved by one store and loaded by
 * another through a scope in a temp folder, while a listener counts the change notifications.
 * Damaged items are written straight into the scope, past the store, to see that the banks in
 * memory stay, that the damaged bytes are copied aside by the next save, and that this happens
 * once. A store that fails on a chosen bank shows that a failed save leaves the item alone.
 */
#include "UI/CPresetBankStore.h"

#include "Core/CAppData.h"
#include "Core/CAppDataListener.h"
#include "Core/CErrorChain.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ByteMutation.h"
#include "support/LogCapture.h"
#include "support/PresetBankStoreFuzzCheck.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::TempFolder;

// A local scope whose folders lie in a temp folder.
class BankStoreScope
{
public:
	// Both folders are created before the scope is pointed at them. The temp folder is declared
	// ahead of the scope and is therefore destroyed after it.
	BankStoreScope() : scope(CString("Tembrix/"), CString("Kesp Compressor/"), CString(CAppData::kLocalKeyPrefix))
	{
		CSystem::createFolders(tmp.string("bundle/"));
		CSystem::createFolders(tmp.string("prefs/"));
		scope.setBaseFolders(tmp.string("bundle/"), tmp.string("prefs/"));
	}
	// Reads past the store, so a test sees the raw bytes. A key with nothing stored gives an empty
	// buffer, which is how the tests tell that no copy was put aside.
	CBuffer<std::uint8_t> item(const char* key)
	{
		CBuffer<std::uint8_t> bytes;
		scope.readData(CString(key), bytes, CPresetBankStore::kTypeCode, true);
		return bytes;
	}
	// Puts raw bytes under the store's own type code, so that a store finds them as its item
	// however damaged they are.
	void write(const char* key, const std::vector<std::uint8_t>& bytes)
	{
		CBuffer<std::uint8_t> data;
		data.resize(static_cast<int>(bytes.size()));
		for (std::size_t i = 0; i < bytes.size(); ++i)
			data[static_cast<int>(i)] = bytes[i];
		scope.writeData(CString(key), data, nullptr, CPresetBankStore::kTypeCode);
	}

	TempFolder tmp;
	CAppData scope;
};

// Appends, so calls build the list in order. Each preset gets one 8-byte value, which makes its
// record hold more than a name; the value's content is not set, as no test compares it.
void addBank(CPresetBankStore& store, const char* name, std::initializer_list<const char*> presets)
{
	CAudioPresetBank* bank = store.banks.addNew();
	bank->name = CString(name);
	for (const char* preset : presets)
	{
		CAudioPreset* added = bank->presets.addNew();
		added->name = CString(preset);
		added->values.findOrInsert(CString("Threshold"))->value.resize(8);
	}
}

std::vector<std::string> bankNames(const CPresetBankStore& store)
{
	std::vector<std::string> names;
	for (const CAudioPresetBank* bank : store.banks)
		names.emplace_back(bank->name.c_str());
	return names;
}

// A copy in a standard container, which gtest can compare and print.
std::vector<std::uint8_t> vectorOf(const CBuffer<std::uint8_t>& bytes)
{
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

class CountingListener : public CAppDataListener<CountingListener>
{
public:
	CountingListener() : CAppDataListener<CountingListener>(this) {}
	// Detaches here, while onUpdate and the count still exist, and not in a base destructor, where
	// this part of the object is already gone.
	~CountingListener() override { detach(); }
	void onUpdate(const CUpdateInfo*) override { ++count; }
	int count = 0;
};

// Fails on the bank of the given name, as a bank whose records cannot be written would.
class FailingStore : public CPresetBankStore
{
public:
	// Empty until a test sets it, and the comparison is exact, so up to then it would match just a
	// bank without a name.
	std::string failing;

protected:
	// The store writes every bank through this virtual method, so an error here reaches save() as
	// a real write failure would. Banks of other names are written normally.
	CErrorChain* saveBank(const CAudioPresetBank& bank, COutputStream& stream) const override
	{
		if (failing == bank.name.c_str())
			return CErrorChain::add(nullptr, "test", 1, emptyString, "Bank record failed.");
		return CPresetBankStore::saveBank(bank, stream);
	}
};

TEST(CPresetBankStore, SavedBanksLoadInAnotherStoreAndCountGenerations)
{
	BankStoreScope folders;
	CPresetBankStore writer;
	writer.setLocation(&folders.scope, CString("shared-banks"));
	// The generation counts loads that took a list: it stays 0 here, where there is no item, and
	// goes to 1 and then 2 with the two loads of the reader below.
	EXPECT_EQ(writer.load(true), nullptr) << "no item: nothing to read, no error";
	EXPECT_EQ(writer.getGeneration(), 0);
	addBank(writer, "Drums", {"ZMTR:Kick", "ZMTR:Snare"});
	addBank(writer, "Vocals", {});
	CountingListener listener;
	const CString key("shared-banks");
	listener.attach(&folders.scope, key);
	ASSERT_EQ(writer.save(&writer), nullptr);
	EXPECT_EQ(listener.count, 1);

	CPresetBankStore reader;
	reader.setLocation(&folders.scope, CString("shared-banks"));
	// Must be gone after the load, which replaces the list and does not add to it.
	addBank(reader, "Stale", {});
	ASSERT_EQ(reader.load(true), nullptr);
	EXPECT_EQ(bankNames(reader), (std::vector<std::string>{"Drums", "Vocals"}));
	EXPECT_EQ(reader.banks[0]->presets.count(), 2);
	EXPECT_STREQ(reader.banks[0]->presets[1]->name.c_str(), "ZMTR:Snare");
	EXPECT_EQ(reader.getGeneration(), 1);
	ASSERT_EQ(reader.load(false), nullptr);
	EXPECT_EQ(reader.getGeneration(), 2);

	// Without a location, save and load both succeed and do nothing, so the bank held in memory
	// stays.
	CPresetBankStore nowhere;
	addBank(nowhere, "Alone", {});
	EXPECT_EQ(nowhere.save(nullptr), nullptr);
	EXPECT_EQ(nowhere.load(true), nullptr);
	EXPECT_EQ(bankNames(nowhere), std::vector<std::string>{"Alone"});
}

TEST(CPresetBankStore, BadListsAreRefusedWhole)
{
	CPresetBankStore good;
	addBank(good, "One", {"ZMTR:A"});
	addBank(good, "Two", {"ZMTR:B", "ZMTR:C"});
	const std::vector<std::uint8_t> bytes = vectorOf(zem_test::serialisedBanks(good));
	// The list starts with its bank count as four bytes, lowest first, and this swaps the count
	// while leaving the banks: 3 gives 3, 0, 0, 0 and -1 gives four bytes of 0xFF. The cast to
	// unsigned keeps the shift of a negative count from spreading its sign.
	const auto withCount = [&](std::int32_t count) {
		std::vector<std::uint8_t> changed = bytes;
		for (int i = 0; i < 4; ++i)
			changed[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i));
		return changed;
	};
	struct Case
	{
		const char* what;
		std::vector<std::uint8_t> data;
	};
	// Counts that are too low matter as much as those that are too high: with 1 or 0 the list
	// would read without running out of bytes, and just the unread rest shows that banks would be
	// lost.
	const std::vector<Case> cases = {
		{"empty", {}},
		{"half a count", {1, 0}},
		{"negative count", withCount(-1)},
		{"huge count", withCount(0x7FFFFFFF)},
		{"one bank more than held", withCount(3)},
		{"one bank fewer than held", withCount(1)},
		{"no bank of two", withCount(0)},
		{"second bank cut", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 3)},
		{"bytes after the last bank", [&] {
			 std::vector<std::uint8_t> longer = bytes;
			 longer.resize(bytes.size() + 64, 0);
			 return longer;
		 }()},
	};
	for (const Case& entry : cases)
	{
		CPresetBankStore store;
		// Each case starts from a store with banks of its own, so that a partial load would show
		// as a missing, added or changed name.
		zem_test::fillHeldBanks(store);
		CErrorChain* error = store.loadFrom(entry.data.data(), static_cast<std::int32_t>(entry.data.size()));
		EXPECT_NE(error, nullptr) << entry.what;
		CErrorChain::release(error);
		EXPECT_EQ(bankNames(store), (std::vector<std::string>{"Held A", "Held B"})) << entry.what;
		EXPECT_EQ(store.getGeneration(), 0) << entry.what;
	}
	CPresetBankStore none;
	zem_test::fillHeldBanks(none);
	// The same zero count as in "no bank of two", but here nothing follows it, so the list is
	// complete and replaces the held banks.
	const std::vector<std::uint8_t> zero = {0, 0, 0, 0};
	ASSERT_EQ(none.loadFrom(zero.data(), 4), nullptr);
	EXPECT_TRUE(none.banks.isEmpty()) << "a stored empty list is a list";
}

// A store whose item does not read keeps its banks, and the first write over the item copies
// the damaged bytes aside once.
TEST(CPresetBankStore, DamagedItemKeepsTheBanksAndIsCopiedAsideOnce)
{
	BankStoreScope folders;
	// The count promises two banks and the first name a length of 9, but one byte follows, so the
	// read runs out inside the first name.
	const std::vector<std::uint8_t> damaged = {2, 0, 0, 0, 9, 0, 0, 0, 'B'};
	folders.write("shared-banks", damaged);
	CPresetBankStore store;
	store.setLocation(&folders.scope, CString("shared-banks"));
	addBank(store, "Mine", {"ZMTR:Keep"});
	CErrorChain* error = store.load(true);
	ASSERT_NE(error, nullptr);
	CErrorChain::release(error);
	EXPECT_EQ(bankNames(store), std::vector<std::string>{"Mine"});
	EXPECT_TRUE(store.hasUnreadableItem());
	// The load merely remembers that the item was unreadable; the copy is made when a save is
	// about to overwrite it.
	EXPECT_EQ(folders.item("shared-banks-unreadable").size(), 0);

	ASSERT_EQ(store.save(nullptr), nullptr);
	EXPECT_EQ(vectorOf(folders.item("shared-banks-unreadable")), damaged);
	EXPECT_FALSE(store.hasUnreadableItem());
	// Replaces the copy with a marker. If the next save copied again, the marker would be
	// overwritten.
	folders.write("shared-banks-unreadable", {0, 0, 0, 0});
	ASSERT_EQ(store.save(nullptr), nullptr);
	EXPECT_EQ(vectorOf(folders.item("shared-banks-unreadable")), (std::vector<std::uint8_t>{0, 0, 0, 0}))
		<< "copied once only";
	CPresetBankStore reader;
	reader.setLocation(&folders.scope, CString("shared-banks"));
	ASSERT_EQ(reader.load(true), nullptr);
	EXPECT_EQ(bankNames(reader), std::vector<std::string>{"Mine"});

	// A store that read the damaged item, then the item another store wrote over it: nothing of
	// the old bytes is copied again.
	folders.write("shared-banks", damaged);
	// The error is expected here and is released unread; the flag checked next shows that the load
	// failed.
	CErrorChain::release(reader.load(true));
	ASSERT_TRUE(reader.hasUnreadableItem());
	// This store is not the one that read the damaged bytes. Its good item is what the reader
	// finds next, and that successful load clears the reader's flag.
	ASSERT_EQ(store.save(nullptr), nullptr);
	ASSERT_EQ(reader.load(true), nullptr);
	EXPECT_FALSE(reader.hasUnreadableItem());
}

// A list whose count says 1 while it holds 5 banks is damaged, not a list of 1: the next save
// copies all 5 aside before it writes.
TEST(CPresetBankStore, AListHoldingMoreBanksThanItsCountIsCopiedAsideWhole)
{
	BankStoreScope folders;
	CPresetBankStore five;
	for (const char* name : {"One", "Two", "Three", "Four", "Five"})
		addBank(five, name, {"ZMTR:A"});
	std::vector<std::uint8_t> stored = vectorOf(zem_test::serialisedBanks(five));
	// The lowest byte of the count turns 5 into 1, and the other three are already 0.
	stored[0] = 1;
	folders.write("shared-banks", stored);

	CPresetBankStore store;
	store.setLocation(&folders.scope, CString("shared-banks"));
	addBank(store, "Mine", {});
	CErrorChain* error = store.load(true);
	ASSERT_NE(error, nullptr) << "read as a list of 1";
	CErrorChain::release(error);
	EXPECT_EQ(bankNames(store), std::vector<std::string>{"Mine"});
	ASSERT_EQ(store.save(nullptr), nullptr);

	CBuffer<std::uint8_t> aside = folders.item("shared-banks-unreadable");
	ASSERT_EQ(vectorOf(aside), stored);
	// Putting the right count back makes the copy readable again, which proves that all five banks
	// were in it and not just the one the count admitted.
	aside[0] = 5;
	CPresetBankStore kept;
	ASSERT_EQ(kept.loadFrom(aside.data(), aside.size()), nullptr);
	EXPECT_EQ(bankNames(kept), (std::vector<std::string>{"One", "Two", "Three", "Four", "Five"}));
}

TEST(CPresetBankStore, FailingSerialisationWritesNothing)
{
	BankStoreScope folders;
	FailingStore store;
	store.setLocation(&folders.scope, CString("shared-banks"));
	addBank(store, "First", {"ZMTR:A"});
	// Nothing is set to fail yet, so this leaves a good item to compare with later.
	ASSERT_EQ(store.save(nullptr), nullptr);
	const std::vector<std::uint8_t> before = vectorOf(folders.item("shared-banks"));
	// The failing bank stands between two others, so one bank has already been serialised when the
	// error comes; none of it may reach the item.
	addBank(store, "Broken", {"ZMTR:B"});
	addBank(store, "Third", {});
	store.failing = "Broken";
	CountingListener listener;
	const CString key("shared-banks");
	// Attached after the good save, so any notification counted would come from the failed one.
	listener.attach(&folders.scope, key);
	CErrorChain* error = store.save(nullptr);
	ASSERT_NE(error, nullptr);
	CErrorChain::release(error);
	EXPECT_EQ(vectorOf(folders.item("shared-banks")), before);
	EXPECT_EQ(listener.count, 0);
}

TEST(CPresetBankStore, SeededMutationsLoadWholeOrChangeNothing)
{
	CPresetBankStore source;
	addBank(source, "Drums", {"ZMTR:Kick", "ZMTR:Snare"});
	// Empty texts are part of the source too: a bank without a name and a preset with nothing
	// after the colon.
	addBank(source, "", {"ZMTR:"});
	addBank(source, "Vocals", {"ZMTR:Lead"});
	const std::vector<std::uint8_t> bytes = vectorOf(zem_test::serialisedBanks(source));
	ASSERT_TRUE(zem_test::bankStoreLoadIsSound(bytes.data(), bytes.size()));
	std::mt19937 random(20261214);
	for (int round = 0; round < 3000; ++round)
	{
		std::vector<std::uint8_t> damaged = bytes;
		for (unsigned changes = 1 + random() % 3; changes > 0 && !damaged.empty(); --changes)
		{
			// Even and odd rounds use different mutation helpers. The size is checked before every
			// change, because no bytes may be left and a remainder by 0 is undefined.
			if (round % 2 == 0)
				zem_test::mutateAt(damaged, random() % damaged.size(), random);
			else
				zem_test::mutateInPlace(damaged, random() % damaged.size(), random);
		}
		ASSERT_TRUE(zem_test::bankStoreLoadIsSound(damaged.data(), damaged.size())) << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

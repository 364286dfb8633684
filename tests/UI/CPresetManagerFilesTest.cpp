/*
 * Drives the preset manager window's load and save buttons against real files in a temporary
 * folder, with the file panel replaced by a fake that records its arguments. The path through a
 * test is the same throughout: banks are put in the store, a window is opened, a paragraph is
 * selected, and a button event asks for a panel. The test then answers with a file name, and
 * delivering queued work lets the window read or write the file. Results are checked in the
 * window's lists, in its bank store, in the audio instance and in the bytes on disk. Paragraphs 0
 * and 1 of the bank list are the fixed banks, so user bank n stands at paragraph n + 2.
 */
#include "UI/CPresetManager.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CReplacingFileWriter.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/CProcessSpawner.h"
#include "UI/CFileDialog.h"
#include "UI/CPresetFile.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PresetManagerWindow.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::bankListBytes;
using zem_test::Names;

// Starts no panel: records each panel's arguments; the test delivers the chosen file.
class CFakeFileDialog : public CFileDialog
{
public:
	// The arguments and the number are appended together, so entry i of both vectors belongs to
	// the same panel. Tests answer with the last number, which deliverResult() needs to match the
	// answer to its request.
	pid_t startPanel(std::int32_t number, const CStringList& argv) override
	{
		std::vector<std::string>& panel = panels.emplace_back();
		for (const CString* argument : argv)
			panel.push_back(CProcessSpawner::utf8Of(*argument));
		numbers.push_back(number);
		return pid;
	}
	// No process stands behind the pid that startPanel() returns, so there is nothing to end.
	void stopPanel(pid_t) override {}

	std::vector<std::vector<std::string>> panels;
	std::vector<std::int32_t> numbers;
	// -1: no panel program could be started.
	pid_t pid = 4242;
};

// Works for banks and presets alike, as both offer save(). A failed save is reported as a
// non-fatal failure and the bytes written so far are still returned, so a comparison that follows
// may fail as well.
template <typename Record>
CBuffer<std::uint8_t> recordBytes(const Record& record)
{
	CWriteSeqBuffer out;
	EXPECT_EQ("", zem_test::takeText(record.save(out)));
	CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	return bytes;
}

// The length comes from the buffer and not from a terminator, so zero bytes inside the binary data
// are kept.
std::string asString(const CBuffer<std::uint8_t>& bytes)
{
	return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
}

// A file's bytes as the window writes them: the record in one compressed block.
std::string fileBytes(const CBuffer<std::uint8_t>& record, std::uint32_t id)
{
	// The id is the caller's choice, so a test can wrap a damaged record in a block that is itself
	// intact. The refusal then has to come from reading the record and not from the block around
	// it.
	CWriteSeqBuffer out;
	EXPECT_EQ("", zem_test::takeText(out.writeCompressedData(record, id)));
	CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	return asString(bytes);
}

// The window over the real instance with a fake file dialog; files in the test's own folder.
class CPresetManagerFiles : public zem_test::CPresetManagerFixture
{
protected:
	// Returns null when the window does not open, so callers check the result before use. The
	// attributes pick another registry, another store or a compatible older id; without them it is
	// the plain window.
	CPresetManager* openFilesWindow(CAttrMap* attrs = nullptr)
	{
		CPresetManager* window = openManager(attrs);
		if (window == nullptr)
			return nullptr;
		// The fake has to be in place before the first load or save event, or that event would not
		// reach the recorded panels.
		window->setFileDialog(&dialog);
		answer();
		answer();
		return window;
	}
	// The button's dialog answered with the file name; the result reaches the window as the
	// main loop delivers it.
	void choose(CPresetManager* window, const char* event, const std::string& name)
	{
		// The count taken here proves that the event opened exactly one panel. Without that check,
		// numbers.back() could be the number of an earlier panel that has already been answered.
		const std::size_t before = dialog.panels.size();
		// A failing ASSERT leaves this helper only, not the calling test, which carries on with
		// its own checks.
		ASSERT_EQ("", run(window, event));
		ASSERT_EQ(dialog.panels.size(), before + 1) << event;
		CStringList chosen;
		// Folder and name are joined with nothing between them, so the folder's path has to end in
		// its separator. A name may carry a subfolder, as "missing/drums.cbf" does.
		chosen.add(CString((files.path() + name).c_str()));
		dialog.deliverResult(dialog.numbers.back(), chosen);
		deliver();
	}
	// "title / message" of the popups the window opened; they are closed.
	std::vector<std::string> takePopups(CPresetManager* window)
	{
		// Queued work runs first, so that a popup opened by a result still waiting is counted too.
		deliver();
		std::vector<std::string> shown;
		// Popups are collected here and released after the loop, so the child list is not changed
		// while it is walked by index. Children without a "title-message" are not message popups
		// and stay as they are.
		std::vector<CObject*> opened;
		for (int i = 0; i < window->getChildCount(); ++i)
		{
			CObject* child = window->getChild(i);
			if (!child->getAttrString("title-message").isEmpty())
			{
				shown.push_back(zem_test::text(child->getAttrString("title")) + " / " + zem_test::text(child->getAttrString("title-message")));
				opened.push_back(child);
			}
		}
		for (CObject* popup : opened)
			popup->release();
		return shown;
	}

	// What a load must leave alone when it refuses a file.
	struct CState
	{
		// The stored item and the banks the window holds are kept apart, because a faulty load
		// could change one and not the other. The instance's state and its program number cover a
		// load into "Session Bank".
		CBuffer<std::uint8_t> store;
		CBuffer<std::uint8_t> held;
		CBuffer<std::uint8_t> instance;
		std::int32_t program = -1;

		// Serialised bytes are compared, so a changed value counts as a difference even where the
		// names shown in the lists stay the same.
		bool operator==(const CState& other) const
		{
			return zem_test::sameBytes(store, other.store) && zem_test::sameBytes(held, other.held)
				&& zem_test::sameBytes(instance, other.instance) && program == other.program;
		}
	};
	// Take one before the action and one after it. A failed capture is only a non-fatal failure,
	// so the comparison still runs.
	CState state(CPresetManager* window)
	{
		CState now;
		now.store = storedItem(zem_test::kStore);
		now.held = zem_test::serialisedBanks(window->getBankStore());
		CWriteSeqBuffer out;
		EXPECT_EQ("", zem_test::takeText(instance.masterRegistry()->acquirePreset(false, -1, -1, out)));
		out.takeData(now.instance);
		now.program = instance.masterRegistry()->getCurrentProgram();
		return now;
	}

	// The factory bank's presets under the registry's id, as a user bank.
	CAudioPresetBank factoryAsUserBank(const char* name)
	{
		// The given name is set after the load, so it is the one that stands.
		CAudioPresetBank bank;
		EXPECT_EQ("", zem_test::takeText(bank.loadFromResource(CString("FactoryROM.cbf"))));
		bank.name = CString(name);
		for (CAudioPreset* preset : bank.presets)
		{
			CString id;
			CString text;
			// Splits the id off the name and keeps the text alone. The new prefix "zz99:" is the
			// id that the default window accepts in files, as the older-id test shows by contrast
			// with "zz98:".
			CAudioParamRegistry::splitPresetName(preset->name, id, text);
			preset->name = CString("zz99:") + text;
		}
		return bank;
	}
	// Builds a store from the given banks and writes its serialised form. The tests call it before
	// opening the window. Where the store is rewritten under an open window, deliver() must follow
	// so that the window takes up the new banks.
	void storeBanks(const std::vector<const CAudioPresetBank*>& banks)
	{
		CPresetBankStore store;
		for (const CAudioPresetBank* bank : banks)
		{
			CAudioPresetBank* copy = store.banks.addNew();
			copy->name = bank->name;
			for (const CAudioPreset* preset : bank->presets)
				copy->presets.add(*preset);
		}
		writeStore(zem_test::serialisedBanks(store));
	}

	zem_test::TempFolder files;
	CFakeFileDialog dialog;
};

// Saved and loaded back: a user preset into a user bank, and banks of every kind (the fixed ones
// as the registry delivers them) as new user banks, name for name and value for value.
TEST_F(CPresetManagerFiles, RoundTrips)
{
	const CAudioPresetBank drums = factoryAsUserBank("Drums");
	storeBanks({&drums});
	CPresetManager* window = openFilesWindow();
	ASSERT_NE(window, nullptr);
	// Paragraph 2 is the first user bank, here "Drums", which is banks[0] in the store.
	select(window->getBankList(), 2);
	select(window->getPresetList(), 3);
	choose(window, "preset-save", "one.cpf");
	// The selection moves from preset 3 to preset 0 before the load, so the copy must land at
	// index 1. Had it stayed at 3, the copy would have landed beside its original.
	select(window->getPresetList(), 0);
	choose(window, "preset-load", "one.cpf");
	const CPtrList<CAudioPreset>& stored = window->getBankStore().banks[0]->presets;
	// The 14 presets of the factory bank plus the one just loaded.
	ASSERT_EQ(stored.count(), 15);
	EXPECT_TRUE(zem_test::sameBytes(recordBytes(*stored[1]), recordBytes(*drums.presets[3]))) << "inserted below the selection";
	EXPECT_EQ(presets(window)[1], "Smooth Vocals");
	EXPECT_EQ(window->getPresetList()->wrapper->selectedParagraph, 1);

	CStringList factoryNames;
	CStringList programNames;
	// Required by getPresetNames() as an output; the test makes no use of it.
	std::int32_t current = 0;
	instance.masterRegistry()->getPresetNames(true, factoryNames, current);
	instance.masterRegistry()->getPresetNames(false, programNames, current);
	struct Case
	{
		int bank;
		const char* file;
		const CStringList* names; // the registry's, for a fixed bank
		int newParagraph;
	};
	// The order fixes the expected paragraphs. "Drums" at 2 loads its copy below itself at 3. With
	// a fixed bank selected the copy goes to the top, paragraph 2, so the factory copy pushes both
	// "Drums" down and the session copy then pushes the factory copy down. That gives Session,
	// Factory, Drums, Drums after the two fixed banks.
	const Case cases[] = {{2, "drums.cbf", nullptr, 3}, {1, "factory.cbf", &factoryNames, 2}, {0, "session.cbf", &programNames, 2}};
	for (const Case& entry : cases)
	{
		select(window->getBankList(), entry.bank);
		// Captured before the save, so the file is compared with the bank as it was when the
		// button was pressed. Fixed banks are not in the user store; they are checked by name
		// against the registry instead.
		const CBuffer<std::uint8_t> user = entry.names == nullptr ? recordBytes(*window->getBankStore().banks[0]) : CBuffer<std::uint8_t>();
		choose(window, "bank-save", entry.file);
		// A fixed bank's presets come from the registry, so its answer has to arrive before the
		// file can be read back.
		answer();
		CAudioPresetBank written;
		// The file is read here without the window, so an error in saving cannot be hidden by a
		// matching error in loading.
		ASSERT_EQ("", zem_test::takeText(CPresetFile::loadBank(files.string(entry.file), written))) << entry.file;
		if (entry.names == nullptr)
			EXPECT_TRUE(zem_test::sameBytes(recordBytes(written), user));
		else
		{
			// The count is asserted first, because the loop below indexes the registry's names
			// with the file's positions.
			ASSERT_EQ(written.presets.count(), entry.names->count()) << entry.file;
			for (int i = 0; i < written.presets.count(); ++i)
				EXPECT_EQ(zem_test::text(written.presets[i]->name), zem_test::text(*(*entry.names)[i])) << entry.file;
		}
		const int banksBefore = window->getBankStore().banks.count();
		choose(window, "bank-load", entry.file);
		ASSERT_EQ(window->getBankStore().banks.count(), banksBefore + 1) << entry.file;
		// Paragraph 3 is banks[1] and paragraph 2 is banks[0], hence the subtraction of the two
		// fixed banks.
		EXPECT_TRUE(zem_test::sameBytes(recordBytes(*window->getBankStore().banks[entry.newParagraph - 2]), recordBytes(written)))
			<< entry.file;
		EXPECT_EQ(window->getBankList()->wrapper->selectedParagraph, entry.newParagraph) << entry.file;
		EXPECT_EQ(banks(window)[static_cast<std::size_t>(entry.newParagraph)], zem_test::text(written.name)) << entry.file;
	}
	EXPECT_EQ(banks(window), (Names{"Session Bank", "Factory ROM", "Session Bank", "Factory ROM", "Drums", "Drums"}));
	EXPECT_TRUE(window->getPendingRequests().isEmpty());
	EXPECT_TRUE(takePopups(window).empty());
}

// A file is one compressed block: the id, the record's size, the Adler-32 of those four size
// bytes, then the zlib stream. The save dialog proposes the product's name and the bank's or
// preset's and adds the extension; every dialog starts in the folder chosen last for its kind.
TEST_F(CPresetManagerFiles, FileFormAndDialogs)
{
	CAudioPresetBank drums = factoryAsUserBank("Drums");
	// Gives the first preset a known name. The proposed file name must then contain "Kick" without
	// the registry id in front.
	drums.presets[0]->name = CString("zz99:Kick");
	storeBanks({&drums});
	CPresetManager* window = openFilesWindow();
	ASSERT_NE(window, nullptr);
	select(window->getBankList(), 2);
	select(window->getPresetList(), 0);
	struct Case
	{
		const char* event;
		const char* filter;
		const char* proposed; // for a save
		const char* written;
		const char* id;
		CBuffer<std::uint8_t> record;
	};
	// Saves come before loads on purpose: a load is expected to start in the folder that the save
	// of its kind has just used. Bank and preset folders are remembered separately, so the preset
	// save still finds none although the bank save has already chosen one.
	const Case cases[] = {
		{"bank-save", "Compressed bank files | *.cbf", "KespCompressor_Drums", "KespCompressor_Drums.cbf", "abnk", recordBytes(drums)},
		{"preset-save", "Compressed preset files | *.cpf", "KespCompressor_Kick", "KespCompressor_Kick.cpf", "aprs", recordBytes(*drums.presets[0])},
		{"bank-load", "Compressed bank files | *.cbf", nullptr, nullptr, nullptr, {}},
		{"preset-load", "Compressed preset files | *.cpf", nullptr, nullptr, nullptr, {}},
	};
	for (const Case& entry : cases)
	{
		ASSERT_EQ("", run(window, entry.event));
		ASSERT_FALSE(dialog.panels.empty());
		const std::vector<std::string>& panel = dialog.panels.back();
		EXPECT_EQ(std::count(panel.begin(), panel.end(), "--save"), entry.proposed != nullptr ? 1 : 0) << entry.event;
		const auto filter = std::find(panel.begin(), panel.end(), "--file-filter");
		ASSERT_NE(filter, panel.end()) << entry.event;
		EXPECT_EQ(*(filter + 1), entry.filter);
		const auto start = std::find(panel.begin(), panel.end(), "--filename");
		// The first dialog has no folder yet; the later ones start where the last of their kind ended.
		const bool remembered = entry.proposed == nullptr;
		if (entry.proposed != nullptr)
		{
			ASSERT_NE(start, panel.end());
			// An exact match, so a folder in front of the name would fail here.
			EXPECT_EQ(*(start + 1), std::string(entry.proposed)) << "no folder chosen yet";
		}
		else if (remembered)
		{
			ASSERT_NE(start, panel.end()) << entry.event;
			// rfind() with position 0 can match at the very start only, which makes this a test
			// for a prefix.
			EXPECT_EQ((start + 1)->rfind(files.path(), 0), 0u) << *(start + 1);
		}
		if (entry.written == nullptr)
		{
			// An empty list is a cancelled dialog. The request still has to be answered, or it
			// would remain pending at the end of the test.
			dialog.deliverResult(dialog.numbers.back(), CStringList());
			continue;
		}
		CStringList chosen;
		// The name is handed back as proposed, without an extension. The file is then looked for
		// under the name with one, which shows that the save has added it.
		chosen.add(CString((files.path() + entry.proposed).c_str()));
		dialog.deliverResult(dialog.numbers.back(), chosen);
		deliver();
		const std::vector<std::uint8_t> file = zem_test::loadFile(files.file(entry.written));
		// Twelve bytes are the header: id, size and checksum, four bytes each. Anything shorter
		// would make the reads below run past the end.
		ASSERT_GT(file.size(), 12u) << entry.written;
		EXPECT_EQ(std::string(file.begin(), file.begin() + 4), entry.id);
		std::uint32_t size = 0;
		std::uint32_t check = 0;
		// Copied byte by byte into integers, so the fields are expected in the machine's own byte
		// order and need no alignment.
		std::memcpy(&size, file.data() + 4, 4);
		std::memcpy(&check, file.data() + 8, 4);
		EXPECT_EQ(size, static_cast<std::uint32_t>(entry.record.size())) << entry.written;
		// 1 is the start value of Adler-32. The sum covers the size field at offsets 4 to 7 and
		// not the compressed data.
		EXPECT_EQ(check, static_cast<std::uint32_t>(adler32(1, file.data() + 4, 4))) << entry.written;
		std::vector<std::uint8_t> inflated(size);
		// Holds the room available on entry and the length produced on return. A record longer
		// than its size field makes uncompress() fail; a shorter one is caught by the comparison
		// that follows.
		uLongf inflatedSize = size;
		ASSERT_EQ(uncompress(inflated.data(), &inflatedSize, file.data() + 12, static_cast<uLong>(file.size() - 12)), Z_OK);
		EXPECT_EQ(inflatedSize, size);
		EXPECT_EQ(0, std::memcmp(inflated.data(), entry.record.data(), size)) << entry.written;
	}
	EXPECT_EQ(dialog.pendingCount(), 0);
}


// A loaded bank goes just below the selected user bank (at the top while a fixed bank is
// selected) and is selected; a loaded preset goes just below the selected preset (at the top
// when none is); into "Session Bank" it becomes the current program's state, and the program
// stays the one the host knows.
TEST_F(CPresetManagerFiles, LoadedFilesTakeTheirPlace)
{
	// One hand-made bank serves both kinds of file: the whole bank is written as the bank file and
	// its single preset as the preset file.
	CAudioPresetBank loaded;
	loaded.name = CString("Loaded");
	loaded.presets.addNew()->name = CString("zz99:New");
	files.write("loaded.cbf", fileBytes(recordBytes(loaded), CAudioPresetBank::kChunkId));
	files.write("new.cpf", fileBytes(recordBytes(*loaded.presets[0]), CAudioPreset::kChunkId));
	const std::vector<zem_test::BankSpec> held = {{"A", {"zz99:a0", "zz99:a1"}}, {"B", {}}, {"C", {}}, {"D", {}}};
	struct BankCase
	{
		int selected;
		Names expected;
	};
	// With "C" at paragraph 4 selected, its index is 4 - 2 = 2, so the new bank gets index 3 and
	// paragraph 5, in front of "D". Paragraph 5 is the last bank, where the new one goes to the
	// end.
	const BankCase bankCases[] = {
		{1, {"Session Bank", "Factory ROM", "Loaded", "A", "B", "C", "D"}},
		{0, {"Session Bank", "Factory ROM", "Loaded", "A", "B", "C", "D"}},
		{4, {"Session Bank", "Factory ROM", "A", "B", "C", "Loaded", "D"}},
		{5, {"Session Bank", "Factory ROM", "A", "B", "C", "D", "Loaded"}},
	};
	CPresetManager* window = openFilesWindow();
	ASSERT_NE(window, nullptr);
	for (const BankCase& entry : bankCases)
	{
		// Puts the same four banks back before each case, so that a bank loaded by the case before
		// does not shift the positions.
		writeStore(bankListBytes(held));
		deliver();
		select(window->getBankList(), entry.selected);
		choose(window, "bank-load", "loaded.cbf");
		EXPECT_EQ(banks(window), entry.expected) << entry.selected;
		// The paragraph expected to be selected is derived from the expected list, so the two
		// cannot disagree.
		const auto at = std::find(entry.expected.begin(), entry.expected.end(), "Loaded") - entry.expected.begin();
		EXPECT_EQ(window->getBankList()->wrapper->selectedParagraph, at) << entry.selected;
		// The preset list shows the loaded bank's only preset, so the new bank is not just
		// highlighted but is also the one on display.
		EXPECT_EQ(presets(window), (Names{"New"})) << entry.selected;
	}

	struct PresetCase
	{
		int selected;
		Names expected;
	};
	// -1 means that no preset is selected. The new preset lands at selected + 1 in all three
	// cases: -1 gives 0, 0 gives 1 and 1 gives 2.
	const PresetCase presetCases[] = {{-1, {"New", "a0", "a1"}}, {0, {"a0", "New", "a1"}}, {1, {"a0", "a1", "New"}}};
	for (const PresetCase& entry : presetCases)
	{
		writeStore(bankListBytes(held));
		deliver();
		select(window->getBankList(), 2);
		window->getPresetList()->wrapper->setSelectedParagraph(entry.selected);
		choose(window, "preset-load", "new.cpf");
		EXPECT_EQ(presets(window), entry.expected) << entry.selected;
		EXPECT_EQ(window->getPresetList()->wrapper->selectedParagraph, entry.selected + 1);
	}

	// Into the current program: the state of another threshold comes back.
	const char* const threshold = "modKespCompressor.threshold";
	const double before = instance.value(threshold);
	// The changed threshold is captured into a file and then set back, so that the load has a
	// difference to restore. Without it the load could do nothing and still pass.
	instance.set(threshold, before - 12.0);
	CWriteSeqBuffer out;
	ASSERT_EQ("", zem_test::takeText(instance.masterRegistry()->acquirePreset(false, -1, -1, out)));
	CBuffer<std::uint8_t> captured;
	out.takeData(captured);
	files.write("state.cpf", fileBytes(captured, CAudioPreset::kChunkId));
	instance.set(threshold, before);
	const std::int32_t program = instance.masterRegistry()->getCurrentProgram();
	const Names banksBefore = banks(window);
	select(window->getBankList(), 0);
	// Read after the test's own changes to the threshold, so the difference counts the steps of
	// the load alone.
	const int steps = instance.undoSteps();
	choose(window, "preset-load", "state.cpf");
	EXPECT_EQ(instance.value(threshold), before - 12.0);
	EXPECT_EQ(instance.undoSteps(), steps + 1) << "one undo step";
	EXPECT_EQ(instance.masterRegistry()->getCurrentProgram(), program);
	EXPECT_EQ(banks(window), banksBefore);
	EXPECT_TRUE(takePopups(window).empty());
}

// Files that are not right, or not for this registry, show the load error and change nothing:
// not the user banks, not the stored banks, not the instance.
TEST_F(CPresetManagerFiles, FilesThatAreNotRightChangeNothing)
{
	const CAudioPresetBank drums = factoryAsUserBank("Drums");
	storeBanks({&drums});
	const CBuffer<std::uint8_t> bank = recordBytes(drums);
	const CBuffer<std::uint8_t> preset = recordBytes(*drums.presets[1]);
	files.write("bank.cbf", fileBytes(bank, CAudioPresetBank::kChunkId));
	files.write("preset.cpf", fileBytes(preset, CAudioPreset::kChunkId));
	files.write("text.cbf", "Drums, Kick, Snare\n");
	std::string damaged = fileBytes(bank, CAudioPresetBank::kChunkId);
	// XOR with a non-zero value is certain to change the byte. The middle of the file lies far
	// behind the 12 header bytes, so the id, size and checksum stay right and the damage falls in
	// the zlib stream.
	damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
	files.write("damaged.cbf", damaged);
	// The record is cut before it is wrapped, so the block's size and checksum agree with the
	// shortened data and the fault shows only when the record is read.
	CBuffer<std::uint8_t> cutBank = bank;
	cutBank.resize(bank.size() - 100);
	files.write("cut.cbf", fileBytes(cutBank, CAudioPresetBank::kChunkId));
	CBuffer<std::uint8_t> cutPreset = preset;
	cutPreset.resize(preset.size() - 100);
	files.write("cut.cpf", fileBytes(cutPreset, CAudioPreset::kChunkId));
	// Counts that say less than the record holds, and bytes after an intact record. Each count
	// follows the record's name.
	CAudioPresetBank bankName;
	bankName.name = drums.name;
	// A bank with the same name and no presets is the name followed by a four-byte count of zero.
	// Its size less 4 is therefore the offset of the count, also in the full record. The preset's
	// count is found the same way below.
	const std::int32_t bankCountAt = recordBytes(bankName).size() - 4;
	CBuffer<std::uint8_t> shortBank = bank;
	const std::int32_t fewerPresets = drums.presets.count() - 1;
	// The record still holds all its presets, so a reader that follows the count stops early and
	// leaves bytes over.
	std::memcpy(shortBank.data() + bankCountAt, &fewerPresets, 4);
	files.write("short.cbf", fileBytes(shortBank, CAudioPresetBank::kChunkId));
	CAudioPreset presetName;
	presetName.name = drums.presets[1]->name;
	const std::int32_t presetCountAt = recordBytes(presetName).size() - 4;
	CBuffer<std::uint8_t> shortPreset = preset;
	const std::int32_t fewerValues = drums.presets[1]->values.count() - 1;
	std::memcpy(shortPreset.data() + presetCountAt, &fewerValues, 4);
	files.write("short.cpf", fileBytes(shortPreset, CAudioPreset::kChunkId));
	CBuffer<std::uint8_t> longBank = bank;
	longBank.resize(bank.size() + 64);
	std::memset(longBank.data() + bank.size(), 0, 64);
	files.write("over.cbf", fileBytes(longBank, CAudioPresetBank::kChunkId));
	CBuffer<std::uint8_t> longPreset = preset;
	longPreset.resize(preset.size() + 64);
	std::memset(longPreset.data() + preset.size(), 0, 64);
	files.write("over.cpf", fileBytes(longPreset, CAudioPreset::kChunkId));

	// Intact files made by a window of the colour presets' registry.
	CAttrMap colours;
	// A registry and a store name of its own keep this window's banks apart from those that the
	// rest of the test compares.
	colours.findOrInsertCStr("param-registry")->value.setFromString(CString("plugin.param-registry-uicolor"));
	colours.findOrInsertCStr("store-name")->value.setFromString(CString("colour-banks"));
	CPresetManager* colourWindow = openFilesWindow(&colours);
	ASSERT_NE(colourWindow, nullptr);
	ASSERT_EQ(zem_test::text(colourWindow->getRegistryId()), "ZMUS");
	// Order matters: the bank has to exist and be selected before a preset can be added to it, and
	// the preset arrives with the registry's answer before it can be selected and saved.
	ASSERT_EQ("", run(colourWindow, "bank-add"));
	deliver();
	select(colourWindow->getBankList(), 2);
	ASSERT_EQ("", run(colourWindow, "preset-add"));
	answer();
	deliver();
	select(colourWindow->getPresetList(), 0);
	choose(colourWindow, "bank-save", "colours.cbf");
	choose(colourWindow, "preset-save", "colour.cpf");
	// If these files were missing, the "another registry" cases below would meet an unreadable
	// file and pass for the wrong reason.
	ASSERT_FALSE(files.read("colours.cbf").empty());
	ASSERT_FALSE(files.read("colour.cpf").empty());
	colourWindow->release();

	CPresetManager* window = openFilesWindow();
	ASSERT_NE(window, nullptr);
	struct Case
	{
		const char* file;
		const char* what;
	};
	const Case bankCases[] = {{"missing.cbf", "unreadable"}, {"text.cbf", "no compressed block"}, {"preset.cpf", "the other id"},
		{"damaged.cbf", "damaged zlib stream"}, {"cut.cbf", "record cut short"}, {"colours.cbf", "another registry"},
		{"short.cbf", "preset count short"}, {"over.cbf", "bytes after the record"}};
	const Case presetCases[] = {{"missing.cpf", "unreadable"}, {"text.cbf", "no compressed block"}, {"bank.cbf", "the other id"},
		{"damaged.cbf", "damaged zlib stream"}, {"cut.cpf", "record cut short"}, {"colour.cpf", "another registry"},
		{"short.cpf", "value count short"}, {"over.cpf", "bytes after the record"}};
	zem_test::CLogCapture log;
	// Repeated for the session bank, the factory bank and a user bank, since the selection decides
	// where a load goes: into the instance, to the top of the user banks, or below the selected
	// entry.
	for (int selected : {0, 1, 2})
	{
		select(window->getBankList(), selected);
		for (const Case& entry : bankCases)
		{
			// Taken afresh for each file, so a change is blamed on the file that caused it.
			const CState before = state(window);
			choose(window, "bank-load", entry.file);
			EXPECT_EQ(takePopups(window), std::vector<std::string>{"Bank file load / Unsupported file or file read error."}) << entry.what;
			EXPECT_TRUE(state(window) == before) << entry.what;
		}
		for (const Case& entry : presetCases)
		{
			const CState before = state(window);
			choose(window, "preset-load", entry.file);
			EXPECT_EQ(takePopups(window), std::vector<std::string>{"Preset file load / Unsupported file or file read error."}) << entry.what;
			EXPECT_TRUE(state(window) == before) << entry.what;
		}
	}

	// Right for the registry but refused by the instance: a value that does not read.
	CAudioPreset refused = *drums.presets[1];
	// Name and id are left right, so the file itself is accepted and the instance has to refuse
	// the value. That is why the popup has a different message from the cases above.
	refused.values.begin()->value.resize(4);
	std::memset(refused.values.begin()->value.data(), 0xFF, 4);
	files.write("refused.cpf", fileBytes(recordBytes(refused), CAudioPreset::kChunkId));
	// Only with "Session Bank" selected does a loaded preset go into the instance.
	select(window->getBankList(), 0);
	CState before = state(window);
	// A refused preset must not leave an undo step behind either, which the comparison of states
	// would not show.
	const int steps = instance.undoSteps();
	choose(window, "preset-load", "refused.cpf");
	EXPECT_EQ(takePopups(window), std::vector<std::string>{"Preset file load / Unsupported preset type."});
	EXPECT_TRUE(state(window) == before);
	EXPECT_EQ(instance.undoSteps(), steps);

	// No name, or a cancelled dialog: nothing at all.
	select(window->getBankList(), 2);
	before = state(window);
	// These events are run directly with an empty file name, without a panel. The loop after this
	// one goes through the panel and answers it with an empty list.
	for (const char* event : {"perform-bank-load", "perform-preset-load", "perform-bank-save", "perform-preset-save"})
	{
		CAttrMap params;
		params.findOrInsertCStr("path")->value.setFromString(files.string());
		params.findOrInsertCStr("filename")->value.setFromString(CString());
		ASSERT_EQ("", zem_test::takeText(window->runEvent(CString(event), params)));
	}
	for (const char* event : {"bank-load", "preset-load", "bank-save", "preset-save"})
	{
		ASSERT_EQ("", run(window, event));
		dialog.deliverResult(dialog.numbers.back(), CStringList());
	}
	deliver();
	EXPECT_TRUE(takePopups(window).empty());
	EXPECT_TRUE(state(window) == before);
	EXPECT_EQ(dialog.pendingCount(), 0);
	// The 13 are five pairs of bank and preset files (intact, cut, short, over and colour), plus
	// the text file, the damaged bank and the refused preset.
	EXPECT_EQ(zem_test::folderEntries(files.path()).size(), 13u) << "nothing written";
}

// Load and Save where no file panel program can be started: instead of nothing at all, the
// error window says that no file panel could be opened and what to install.
TEST_F(CPresetManagerFiles, WithoutAFilePanelTheErrorWindowSaysWhatToInstall)
{
	CPresetManager* window = openFilesWindow();
	ASSERT_NE(window, nullptr);
	// Set once the window is open and before any button is pressed, so all four events meet the
	// failure to start.
	dialog.pid = -1;
	for (const char* event : {"bank-load", "preset-load", "bank-save", "preset-save"})
	{
		ASSERT_EQ("", run(window, event));
		// Popups are taken and closed after each event, so the count of one applies to that event
		// alone.
		const std::vector<std::string> popups = takePopups(window);
		ASSERT_EQ(popups.size(), 1u) << event;
		EXPECT_NE(popups[0].find("No file panel could be opened"), std::string::npos) << popups[0];
		EXPECT_NE(popups[0].find("Install the package zenity"), std::string::npos) << popups[0];
	}
	// A panel that did not start must leave no request waiting for a result that can never come.
	EXPECT_EQ(dialog.pendingCount(), 0);
}

// Files of an older registry id load with their presets under the current id; the editor's
// window takes none.
TEST_F(CPresetManagerFiles, FilesOfTheOlderRegistryIdAreTakenOver)
{
	CAudioPresetBank old;
	old.name = CString("Old");
	// The bank mixes both ids: the older one has to be rewritten and the current one has to stay
	// as it is.
	old.presets.addNew()->name = CString("zz98:Warm");
	old.presets.addNew()->name = CString("zz99:Cold");
	files.write("old.cbf", fileBytes(recordBytes(old), CAudioPresetBank::kChunkId));
	files.write("old.cpf", fileBytes(recordBytes(*old.presets[0]), CAudioPreset::kChunkId));
	writeStore(bankListBytes({{"Mine", {}}}));
	CPresetManager* editorWindow = openFilesWindow();
	ASSERT_NE(editorWindow, nullptr);
	select(editorWindow->getBankList(), 2);
	// Opened without a compatible id, this window has to refuse the whole bank for its one older
	// preset, although the other would fit.
	choose(editorWindow, "bank-load", "old.cbf");
	EXPECT_EQ(takePopups(editorWindow), std::vector<std::string>{"Bank file load / Unsupported file or file read error."});
	editorWindow->release();

	CAttrMap attrs;
	// The one difference from the window above, so the change in outcome comes from this
	// attribute.
	attrs.findOrInsertCStr("preset-id-compat")->value.setFromString(CString("zz98"));
	CPresetManager* window = openFilesWindow(&attrs);
	ASSERT_NE(window, nullptr);
	select(window->getBankList(), 2);
	choose(window, "bank-load", "old.cbf");
	// The bank just loaded is selected at paragraph 3, so "Mine" has to be selected again.
	// Otherwise the preset would go into the loaded bank.
	select(window->getBankList(), 2);
	choose(window, "preset-load", "old.cpf");
	EXPECT_TRUE(takePopups(window).empty());
	ASSERT_EQ(window->getBankStore().banks.count(), 2);
	EXPECT_EQ(storedPresetNames(window, 1), (Names{"zz99:Warm", "zz99:Cold"}));
	EXPECT_EQ(storedPresetNames(window, 0), (Names{"zz99:Warm"}));
}

// The rename that puts a written file in place fails: the old file keeps its bytes, no
// temporary file is left and the save error shows. A folder that takes no files the same.
TEST_F(CPresetManagerFiles, FailedSavesKeepTheFileTheyWereToReplace)
{
	const CAudioPresetBank drums = factoryAsUserBank("Drums");
	storeBanks({&drums});
	CPresetManager* window = openFilesWindow();
	ASSERT_NE(window, nullptr);
	// A guard object: the replacement applies to the whole process, so the destructor puts the
	// default back even when the scope is left early.
	struct RenameFails
	{
		RenameFails() { CReplacingFileWriter::setRenameFunction([](const CString&, const CString&) { return false; }); }
		~RenameFails() { CReplacingFileWriter::setRenameFunction(nullptr); }
	};
	struct Case
	{
		int bank;
		const char* event;
		const char* file;
		const char* popup;
	};
	// User banks are written from the window's own store, while paragraphs 1 and 0 need the
	// registry's answer first. Both routes have to report a failed write.
	const Case cases[] = {
		{2, "bank-save", "kept.cbf", "Bank file save / File write error."},
		{1, "bank-save", "kept.cbf", "Bank file save / File write error."},
		{2, "preset-save", "kept.cpf", "Preset file save / File write error."},
		{0, "preset-save", "kept.cpf", "Preset file save / File write error."},
	};
	zem_test::CLogCapture log;
	for (const Case& entry : cases)
	{
		// Written outside the guard's scope and anew for each case, so every case has an old file
		// to lose.
		files.write(entry.file, "the user's old file");
		select(window->getBankList(), entry.bank);
		select(window->getPresetList(), 0);
		{
			RenameFails failing;
			choose(window, entry.event, entry.file);
			// Still inside the scope, because a fixed bank is written only once the answer
			// arrives; the rename has to fail at that moment too.
			answer();
		}
		EXPECT_EQ(files.read(entry.file), "the user's old file") << entry.event << " " << entry.bank;
		EXPECT_EQ(takePopups(window), std::vector<std::string>{entry.popup}) << entry.event << " " << entry.bank;
		std::vector<std::string> entries = zem_test::folderEntries(files.path());
		// Character 6 of "kept.cbf" is 'b' and that of "kept.cpf" is 'p'. The bank cases run
		// first, with one file in the folder; in the preset cases "kept.cbf" is still there, which
		// makes two.
		EXPECT_EQ(entries.size(), static_cast<std::size_t>(entry.file[6] == 'b' ? 1 : 2)) << "no temporary file left";
	}

	std::vector<std::string> folders = {"missing/"};
	// The superuser may write regardless of permission bits, so the locked folder would not refuse
	// the file and the case is left out.
	if (geteuid() != 0)
	{
		ASSERT_EQ(mkdir(files.file("locked").c_str(), 0555), 0);
		folders.push_back("locked/");
	}
	select(window->getBankList(), 2);
	for (const std::string& folder : folders)
	{
		choose(window, "bank-save", folder + "drums.cbf");
		EXPECT_EQ(takePopups(window), std::vector<std::string>{"Bank file save / File write error."}) << folder;
	}
}

// Mutated preset and bank files, at their bytes and at the records inside intact blocks
// (counts set to 2^31 - 1 among them), through both load paths: each loads whole, as the file
// reader reads it, or shows the load error with nothing changed.
TEST_F(CPresetManagerFiles, SeededMutatedFilesLoadWholeOrChangeNothing)
{
	CAudioPresetBank source;
	source.name = CString("Drums");
	CAudioPresetBank factory = factoryAsUserBank("Factory");
	for (int i : {0, 4})
		source.presets.add(*factory.presets[i]);
	const CBuffer<std::uint8_t> records[] = {recordBytes(source), recordBytes(*source.presets[1])};
	const std::uint32_t ids[] = {CAudioPresetBank::kChunkId, CAudioPreset::kChunkId};
	const char* const names[] = {"mutated.cbf", "mutated.cpf"};
	const char* const events[] = {"bank-load", "preset-load"};
	writeStore(bankListBytes({{"Mine", {"zz99:a"}}}));
	CPresetManager* window = openFilesWindow();
	ASSERT_NE(window, nullptr);
	select(window->getBankList(), 2);
	zem_test::CLogCapture quiet;
	// A fixed seed, with the generator's raw output reduced by %, gives the same choices in each
	// run, so a failing round number can be reproduced.
	std::mt19937 random(20261214);
	int loaded[2] = {0, 0};
	// The rounds go in fours: bank file bytes, preset file bytes, bank record, preset record. Each
	// combination gets 40 of the 160.
	for (int round = 0; round < 160; ++round)
	{
		const int kind = round % 2;
		std::vector<std::uint8_t> record(records[kind].data(), records[kind].data() + records[kind].size());
		std::string file;
		if (round % 4 < 2)
		{
			const std::string intact = fileBytes(records[kind], ids[kind]);
			std::vector<std::uint8_t> bytes(intact.begin(), intact.end());
			// One or two changes. The check for emptiness protects the remainder below from a
			// division by zero, should a mutation have left no bytes.
			for (unsigned changes = 1 + random() % 2; changes > 0 && !bytes.empty(); --changes)
				zem_test::mutateAt(bytes, random() % bytes.size(), random);
			file.assign(bytes.begin(), bytes.end());
		}
		else
		{
			if (random() % 2 == 0)
			{
				const std::uint32_t huge = 0x7FFFFFFF;
				// The start ranges from 0 to size - 4, so the four bytes always fit. The value may
				// land on a count, a length or plain data.
				std::memcpy(record.data() + random() % (record.size() - 3), &huge, 4);
			}
			else
				zem_test::mutateInPlace(record, random() % record.size(), random);
			CBuffer<std::uint8_t> mutated;
			mutated.resize(static_cast<std::int32_t>(record.size()));
			std::memcpy(mutated.data(), record.data(), record.size());
			// Wrapped after the mutation, so header and checksum match the changed record and the
			// block opens. The change is then met by the record reader.
			file = fileBytes(mutated, ids[kind]);
		}
		files.write(names[kind], file);
		// What the window must end with: the record as the file reader reads it, or nothing.
		CAudioPresetBank expectedBank;
		CAudioPreset expectedPreset;
		const CString path = files.string(names[kind]);
		// Decides the expected outcome from the same file and the window's own registry id,
		// without the window. The window must agree with it in both directions.
		CErrorChain* error = kind == 0 ? CPresetFile::importBank(path, window->getRegistryId(), CString(), expectedBank)
									   : CPresetFile::importPreset(path, window->getRegistryId(), CString(), expectedPreset);
		// Kept as a flag because the error is released on the next line.
		const bool fits = error == nullptr;
		CErrorChain::release(error);
		const CState before = state(window);
		select(window->getBankList(), 2);
		// With no preset selected a loaded preset goes to index 0, and with "Mine" selected a
		// loaded bank goes to index 1. The comparison below relies on both positions.
		window->getPresetList()->wrapper->setSelectedParagraph(-1);
		choose(window, events[kind], names[kind]);
		const std::vector<std::string> popups = takePopups(window);
		if (!fits)
		{
			EXPECT_EQ(popups.size(), 1u) << round;
			EXPECT_TRUE(state(window) == before) << round;
		}
		else
		{
			++loaded[kind];
			EXPECT_TRUE(popups.empty()) << round;
			const CPtrList<CAudioPresetBank>& held = window->getBankStore().banks;
			const CBuffer<std::uint8_t> got = kind == 0 ? recordBytes(*held[1]) : recordBytes(*held[0]->presets[0]);
			EXPECT_TRUE(zem_test::sameBytes(got, kind == 0 ? recordBytes(expectedBank) : recordBytes(expectedPreset))) << round;
			// A load that went through has changed the store, so it is put back for the next
			// round. A refused one has just been shown to change nothing.
			writeStore(bankListBytes({{"Mine", {"zz99:a"}}}));
			deliver();
		}
		// Later rounds build on the state this one leaves, so they would only add failures that
		// follow from the first.
		if (HasFailure())
			break;
	}
	// If no mutated file were accepted, the comparison of loaded records would never have run and
	// the test would show nothing about it.
	EXPECT_GT(loaded[0], 0) << "some mutated banks still load";
	EXPECT_GT(loaded[1], 0) << "some mutated presets still load";
}

} // namespace
} // namespace ZEM_UNITY_ID

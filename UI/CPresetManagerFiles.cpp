// The preset manager's preset and bank files: the file dialogs, export and import.
#include "UI/CPresetManager.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CFileDialog.h"
#include "UI/CPresetFile.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"

#include <algorithm>

namespace zem {

ZEM_ERROR_SOURCE("UI/CPresetManager");

namespace {

// Serves banks and presets alike, since both offer save(CWriteSeqBuffer&). The caller's bytes are
// touched only after save() has succeeded, so on an error they stay as they were and the chain
// passes to the caller.
template <typename Record>
CErrorChain* serialisedPresetRecord(const Record& record, CBuffer<std::uint8_t>& bytes)
{
	CWriteSeqBuffer buffer;
	if (CErrorChain* error = record.save(buffer))
		return error;
	buffer.takeData(bytes);
	return nullptr;
}

} // namespace

// ---- Dialogs ----

CErrorChain* CPresetManager::openFileDialog(bool isSave, bool isBank, const CString& proposedName)
{
	CFileDialogParams params;
	params.mode = isSave ? CFileDialogParams::kSave : CFileDialogParams::kOpen;
	params.filters.findOrInsert(CString(isBank ? CPresetFile::kBankExtension : CPresetFile::kPresetExtension))->value =
		CString(isBank ? CPresetFile::kBankDescription : CPresetFile::kPresetDescription);
	// Only a save proposes a name. With the prefix "My " and the selected item "Pad" the dialog
	// starts at "My Pad"; with nothing selected paragraphText() gives an empty string and the
	// prefix stands alone.
	if (isSave)
		params.fileName = getAttrString("filename-prefix") + proposedName;
	if (isBank)
		params.resultEvent = CString(isSave ? "on-bank-save" : "on-bank-load");
	else
		params.resultEvent = CString(isSave ? "on-preset-save" : "on-preset-load");
	// The key depends on the kind of file and not on the direction, so loading and saving banks
	// share one entry and presets have their own.
	params.folderStorageKey = CString(isBank ? "defpath-bank" : "defpath-preset");
	// A dialog set on this manager takes precedence over the shared one. A failure to show it ends
	// in the error window, so callers get nullptr in that case too.
	CFileDialog& dialog = fileDialog != nullptr ? *fileDialog : CFileDialog::shared();
	// Without a panel the click would seem to do nothing: the error window says why.
	if (CErrorChain* error = dialog.showDialog(*this, params))
		showError(ZEM_PASS_UP_OBJ(error, getFullName()), CString(isSave ? "Save" : "Load"), true);
	return nullptr;
}

// Yields an empty string for a missing list, a list flagged isNoItems or an index outside 0 to
// count - 1, so callers can pass a selection of -1 unchecked.
CString CPresetManager::paragraphText(const CTextView* list, std::int32_t paragraph) const
{
	if (list == nullptr || list->wrapper == nullptr || list->isNoItems || paragraph < 0 || paragraph >= list->wrapper->getParagraphCount())
		return CString();
	return list->wrapper->getParagraph(paragraph).sourceText;
}

CErrorChain* CPresetManager::onBankLoad()
{
	return ZEM_PASS_UP_OBJ(openFileDialog(false, true, CString()), getFullName());
}

CErrorChain* CPresetManager::onBankSave()
{
	if (bankList == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(openFileDialog(true, true, paragraphText(bankList, selectedBankParagraph())), getFullName());
}

CErrorChain* CPresetManager::onPresetLoad()
{
	return ZEM_PASS_UP_OBJ(openFileDialog(false, false, CString()), getFullName());
}

CErrorChain* CPresetManager::onPresetSave()
{
	return ZEM_PASS_UP_OBJ(openFileDialog(true, false, paragraphText(presetList, selectedPresetParagraph())), getFullName());
}

// ---- Errors ----

CErrorChain* CPresetManager::raiseFileError(const char* event, CErrorChain* cause)
{
	// Takes ownership of cause: it is logged and released here and must not be used afterwards.
	// The return value is the outcome of the event's command alone, so a file error that was
	// announced does not travel further up. A null cause raises just the event.
	if (cause != nullptr)
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(cause, getFullName()));
	return ZEM_PASS_UP_OBJ(runCommand(CString(event)), getFullName());
}

// ---- Import ----

CErrorChain* CPresetManager::onPerformBankLoad(CAttrMap& params)
{
	CString path;
	if (!CFileDialog::resultPath(params, path))
		return nullptr;
	// The file is read into a local bank first, so a failed import leaves bankStore and the
	// selection as they were.
	CAudioPresetBank loaded;
	if (CErrorChain* error = CPresetFile::importBank(path, registryId, presetIdCompat, loaded))
		return raiseFileError("error-bank-load", error);
	if (bankList == nullptr || bankList->wrapper == nullptr)
		return nullptr;
	// Just below the selected user bank; at the top while a fixed bank is selected.
	const std::int32_t count = bankStore.banks.count();
	// Index of the user bank to insert below, or -1 for the top. With three user banks and the
	// second selected this is 1, so the new bank goes to index 2. A fixed bank gives a negative
	// difference, clamped to -1. For an empty store the upper bound is also -1, which keeps the
	// clamp range valid.
	const std::int32_t below = std::clamp(selectedBankParagraph() - kFirstUserBank, -1, std::max(count - 1, -1));
	CAudioPresetBank* bank = bankStore.banks.insertOwned(below + 1, zemNew<CAudioPresetBank>());
	bank->name = loaded.name;
	bank->presets = std::move(loaded.presets);
	if (CErrorChain* error = saveSharedBanks())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Store indexes count user banks only, while list paragraphs also count the fixed banks, hence
	// the added kFirstUserBank.
	bankList->wrapper->setSelectedParagraph(below + 1 + kFirstUserBank);
	bankList->scrollToSelected();
	return nullptr;
}

CErrorChain* CPresetManager::onPerformPresetLoad(CAttrMap& params)
{
	CString path;
	if (!CFileDialog::resultPath(params, path))
		return nullptr;
	CAudioPreset loaded;
	if (CErrorChain* error = CPresetFile::importPreset(path, registryId, presetIdCompat, loaded))
		return raiseFileError("error-preset-load", error);
	// The selected bank decides where the preset goes: the session bank activates it, the factory
	// bank takes nothing, and a user bank gets a new entry.
	const std::int32_t bank = selectedBankParagraph();
	if (bank == kSessionBank)
		return ZEM_PASS_UP_OBJ(loadPresetIntoSession(loaded), getFullName());
	if (bank == kFactoryBank)
		return nullptr;
	return ZEM_PASS_UP_OBJ(insertIntoUserBank(loaded), getFullName());
}

// Into the instance's current program; the registry checks every value before it takes any.
CErrorChain* CPresetManager::loadPresetIntoSession(const CAudioPreset& preset)
{
	CAudioInterfaceClient* client = registeredClient();
	// A refusal comes back as false without an error chain, so the event is raised with a null
	// cause. With no registered client the load ends quietly.
	if (client == nullptr || client->activatePreset(registryListenerId, preset, -1))
		return nullptr;
	return raiseFileError("error-preset-type", nullptr);
}

// Just below the selected preset; at the top while none is selected.
CErrorChain* CPresetManager::insertIntoUserBank(const CAudioPreset& preset)
{
	CAudioPresetBank* bank = selectedUserBank();
	// With no selection this is -1, which passes the check below even for an empty bank and
	// inserts at index 0. In a bank of four, 3 appends at index 4, while 4 is refused because it
	// names no preset there.
	const std::int32_t selected = selectedPresetParagraph();
	if (bank == nullptr || presetList == nullptr || presetList->wrapper == nullptr || selected >= bank->presets.count())
		return nullptr;
	*bank->presets.insertOwned(selected + 1, zemNew<CAudioPreset>()) = preset;
	if (CErrorChain* error = saveSharedBanks())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	presetList->wrapper->setSelectedParagraph(selected + 1);
	presetList->scrollToSelected();
	return nullptr;
}

// ---- Export ----

CErrorChain* CPresetManager::onPerformBankSave(CAttrMap& params)
{
	CString path;
	if (!CFileDialog::resultPath(params, path))
		return nullptr;
	// User banks are at hand in bankStore and are written at once. For a fixed bank this method
	// only sends a request, so its return does not mean that the file exists.
	const std::int32_t bank = selectedBankParagraph();
	if (bank >= kFirstUserBank)
	{
		const CAudioPresetBank* user = selectedUserBank();
		return user != nullptr ? ZEM_PASS_UP_OBJ(saveBankToFile(*user, path), getFullName()) : nullptr;
	}
	// The fixed banks are the registry's: written when its answer brings them.
	CAudioInterfaceClient* client = registeredClient();
	if (client == nullptr || bank < kSessionBank)
		return nullptr;
	// The path travels with the request, because params belongs to this call and the answer is
	// handled separately.
	CPendingRequest request;
	request.saveBankToFile = true;
	request.path = path;
	// addRequest() is evaluated before requestBank() runs, so the request is already recorded
	// under its id when the client can first answer.
	client->requestBank(registryListenerId, addRequest(request), bank == kFactoryBank);
	return nullptr;
}

CErrorChain* CPresetManager::onPerformPresetSave(CAttrMap& params)
{
	CString path;
	const std::int32_t preset = selectedPresetParagraph();
	if (!CFileDialog::resultPath(params, path) || preset < 0)
		return nullptr;
	const std::int32_t bank = selectedBankParagraph();
	if (bank >= kFirstUserBank)
	{
		const CAudioPresetBank* user = selectedUserBank();
		// The list's selection is checked against the bank itself before it is used as an index.
		if (user == nullptr || preset >= user->presets.count())
			return nullptr;
		return ZEM_PASS_UP_OBJ(savePresetToFile(*user->presets[preset], path), getFullName());
	}
	CAudioInterfaceClient* client = registeredClient();
	if (client == nullptr || bank < kSessionBank)
		return nullptr;
	CPendingRequest request;
	request.savePresetToFile = true;
	request.path = path;
	// The preset is named by its paragraph in the list, and the flag before it picks the factory
	// bank over the session bank.
	client->requestPreset(registryListenerId, addRequest(request), bank == kFactoryBank, preset, -1);
	return nullptr;
}

// A record that does not serialise is not written: a cut record would stand as the file.
CErrorChain* CPresetManager::saveBankToFile(const CAudioPresetBank& bank, const CString& path)
{
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = serialisedPresetRecord(bank, bytes))
		return raiseFileError("error-bank-save", error);
	return ZEM_PASS_UP_OBJ(writeBankFile(path, bytes), getFullName());
}

CErrorChain* CPresetManager::savePresetToFile(const CAudioPreset& preset, const CString& path)
{
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = serialisedPresetRecord(preset, bytes))
		return raiseFileError("error-preset-save", error);
	return ZEM_PASS_UP_OBJ(writePresetFile(path, bytes), getFullName());
}

CErrorChain* CPresetManager::writeBankFile(const CString& path, const CBuffer<std::uint8_t>& bytes)
{
	return ZEM_PASS_UP_OBJ(writeRecordFile(path, bytes, CAudioPresetBank::kChunkId, "error-bank-save"), getFullName());
}

CErrorChain* CPresetManager::writePresetFile(const CString& path, const CBuffer<std::uint8_t>& bytes)
{
	return ZEM_PASS_UP_OBJ(writeRecordFile(path, bytes, CAudioPreset::kChunkId, "error-preset-save"), getFullName());
}

// Shared end of both save paths, which differ in chunk id and error event. A failed write is
// reported through the event, so the result here is that of the event's command.
CErrorChain* CPresetManager::writeRecordFile(const CString& path, const CBuffer<std::uint8_t>& bytes, std::uint32_t id, const char* errorEvent)
{
	if (CErrorChain* error = CPresetFile::write(path, bytes, id))
		return raiseFileError(errorEvent, error);
	return nullptr;
}

} // namespace zem

#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CTarget.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynListAudio.h"
#include "UI/CVizExchange.h"

#include <cstdint>

namespace zem {

// The visualisation export slots shared by the plug-in's instances in the process, as a list to
// choose one from: the UI parameter child "ui-param-export-slot" selects a slot by number (0:
// none) and its range gives the numbers offered. "---" stands for 0; a free slot shows its
// number, a used one its title with its colour mark (" [IMG=is.button#Color:<name>]" from the
// swatch "color-swatch"). Exporting ("is-import" false) offers used slots marked unavailable;
// importing offers only used ones. Names come from the hub "ui.viz-exchange"; its
// "export-slot-names-changed" runs "update-slot-names". No tag in this editor. Main thread only.
class CDynListAudioExportSlots : public CDynListAudio
{
public:
	static constexpr char32_t kOptionSeparator = U'`';

	CDynListAudioExportSlots();
	~CDynListAudioExportSlots() override;

	// Binds the swatch and the hub, reads "is-import", makes the export-slot parameter's slot.
	[[nodiscard]] CErrorChain* init() override;

	// "update-slot-names": the hub's names changed.
	[[nodiscard]] virtual CErrorChain* onUpdateSlotNames(); ZEM_HANDLER_LINE(onUpdateSlotNames)

	// Every list id gives the same items.
	void getItems(std::int32_t listId, CStringList& items) override;

	// The title and options of a slot name ("title`opt1=n`opt2=m"): text gets the title, each
	// option given the number (-1 when absent or not a number). A name that does not split into at
	// least two pieces stays whole. An unknown slot (or no hub) gives an empty name.
	static void getSlotInfo(CVizExchange* hub, std::int32_t slotIndex, CString& text, std::int32_t* opt1 = nullptr,
		std::int32_t* opt2 = nullptr);

	bool getIsImport() const { return isImport; }

	CTarget<CColorSwatch*> colorSwatch;
	CTarget<CVizExchange*> vizExchange;

private:
	// The hub's name of a slot; empty when there is none (or no hub).
	CString slotName(std::int32_t slotIndex);
	// The swatch's colour name of an index; empty when there is none (or no swatch).
	CString colorName(std::int32_t index);

	bool isImport = false;
};

} // namespace zem

/*
 * Offers the numbers in the export-slot parameter's range, labelled with the names the hub holds.
 * init enters the parameter's slot and subscribes to name changes; getItems then walks the range,
 * looks up the names, splits off their options and records the number as the item's value. Renamed
 * slots come back through onUpdateSlotNames, which drops the states so that readers fetch again.
 */
#include "UI/CDynListAudioExportSlots.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "UI/CUIParam.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CDynListAudioExportSlots");

namespace {

constexpr std::int32_t kExportSlotParam = 0;

// The number after prefix when piece begins with it.
bool readOption(const CString& piece, const char* prefix, std::int32_t& target)
{
	const CString start(prefix);
	if (piece.length() < start.length() || !piece.substring(0, start.length()).equals(start))
		return false;
	// For opt1=12 the five prefix characters are cut and 12 is read; opt1=x still counts as
	// matched and gives -1.
	target = piece.substring(start.length()).toInt(-1);
	return true;
}

} // namespace

CDynListAudioExportSlots::CDynListAudioExportSlots() = default;

CDynListAudioExportSlots::~CDynListAudioExportSlots() = default;

CErrorChain* CDynListAudioExportSlots::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	colorSwatch.bind(this, CString(), CString(), nullptr, CString("color-swatch"));
	colorSwatch.setRequired(true);
	isImport = getAttrBool("is-import");
	vizExchange.bind(this, CString("ui.viz-exchange"), CString(), nullptr, CString());
	vizExchange.setRequired(true);
	vizExchange.listenEvent(CString("export-slot-names-changed"), CString("update-slot-names"));
	allActive = false;
	// The name has to be in the table before the parameter registers, or onRegisterUIParam finds
	// no match.
	CParamSlot& slot = paramSlot(kExportSlotParam);
	slot.isActivityRequired = true;
	slot.isAttachRequired = true;
	slot.name = CString("ui-param-export-slot");
	return nullptr;
}

CErrorChain* CDynListAudioExportSlots::onUpdateSlotNames()
{
	return ZEM_PASS_UP_OBJ(notifyUpdated(), getFullName());
}

void CDynListAudioExportSlots::getSlotInfo(
	CVizExchange* hub, std::int32_t slotIndex, CString& text, std::int32_t* opt1, std::int32_t* opt2)
{
	const CString* name = hub != nullptr ? hub->getExportSlotNames().findValue(slotIndex) : nullptr;
	text = name != nullptr ? *name : CString();
	// Set before the early return below, so a name without options leaves -1 in both.
	if (opt1 != nullptr)
		*opt1 = -1;
	if (opt2 != nullptr)
		*opt2 = -1;
	CStringList pieces;
	text.split(pieces, kOptionSeparator, true, true);
	if (pieces.count() < 2)
		return;
	text = *pieces[0];
	for (int i = 1; i < pieces.count(); ++i)
	{
		const CString& piece = *pieces[i];
		if (opt1 != nullptr && readOption(piece, "opt1=", *opt1))
			continue;
		if (opt2 != nullptr)
			readOption(piece, "opt2=", *opt2);
	}
}

CString CDynListAudioExportSlots::slotName(std::int32_t slotIndex)
{
	CVizExchange* hub = vizExchange.getChecked();
	const CString* name = hub != nullptr ? hub->getExportSlotNames().findValue(slotIndex) : nullptr;
	return name != nullptr ? *name : CString();
}

CString CDynListAudioExportSlots::colorName(std::int32_t index)
{
	CColorSwatch* swatch = colorSwatch.getChecked();
	const CString* name = swatch != nullptr ? swatch->colorNames.findValue(index) : nullptr;
	return name != nullptr ? *name : CString();
}

void CDynListAudioExportSlots::getItems(std::int32_t listId, CStringList& items)
{
	CUIParam* param = allActive ? activeSlotParam(kExportSlotParam) : nullptr;
	if (param == nullptr)
		return;
	const std::int32_t first = roundToInt32(param->getMinValue(0));
	const std::int32_t last = roundToInt32(param->getMaxValue(0));
	// Counts added items, not numbers: importing over 0 to 3 with only number 2 unnamed gives
	// items 0, 1, 2 the values 0, 1, 3. This matches the text indices when items arrives empty.
	std::int32_t item = -1;
	// The 64-bit counter lets the loop end when last is the largest int32, where a 32-bit one
	// would overflow.
	for (std::int64_t wide = first; wide <= last; ++wide)
	{
		const auto s = static_cast<std::int32_t>(wide);
		if (s == 0)
		{
			itemState(listId, ++item).value = 0;
			items.add(CString("---"));
			continue;
		}
		// Number 0 means none, so number 1 is hub slot 0.
		const CString name = slotName(s - 1);
		if (name.isEmpty() && isImport)
			continue;
		CDynListItemState& state = itemState(listId, ++item);
		state.value = s;
		if (name.isEmpty() || (textMode != 0 && !isImport))
		{
			items.add(CString::fromInt(s));
			continue;
		}
		if (!isImport)
			state.isUnavailable = 1;
		CString title;
		std::int32_t colorIndex = -1;
		// A stored title Kick with opt1=2 gives colour index 2 and a colour mark; without opt1 the
		// index stays -1 and the title goes out bare.
		getSlotInfo(vizExchange.get(), s - 1, title, &colorIndex);
		if (colorIndex >= 0)
			title = title + " [IMG=is.button#Color:" + colorName(colorIndex) + "]";
		items.add(title);
	}
}

} // namespace zem

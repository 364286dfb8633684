/*
 * Turns parameter values into wanted slot state, then makes the spectrum views match it.
 * updateParamState routes a changed parameter: slot assignments and the underlay group lead on to
 * the colour step, which rebuilds the import captions and syncs the underlay, live and import
 * slots. Static slots take their own path through updateStaticSlots, which syncs a slot, loads its
 * snapshot and collects its caption. syncSlot decides whether views are created, updated in place
 * or released. init has to come first, because it sizes the slot lists and sets the stream names
 * that later steps copy.
 */
#include "UI/Controls/CSpectrumContainer.h"

#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "UI/CDynListAudioExportSlots.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CSpectrumData.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CSpectrum.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSpectrumContainer");

namespace {

std::int32_t containerParamInt(CUIParam* param, std::int32_t element, std::int32_t group = -1)
{
	return roundToInt32(param->getValue(element, group)[0]);
}

// The reference curves' level (dB) at f hertz; kind is 0..7.
double referenceLevel(std::int32_t kind, double f)
{
	// Distance from 1 kHz in octaves: 2000 Hz gives 1, 500 Hz gives -1. f must be above zero, as
	// the logarithm has no finite value there.
	const double octaves = std::log2(f / 1000.0);
	const double sq = f * f;
	const double p20 = 20.6 * 20.6;
	const double p12k = 12200.0 * 12200.0;
	switch (kind)
	{
	// The sloped lines meet at -45 dB at 1 kHz; at 2 kHz this one is at -3 * 1 - 45 = -48.
	case 1:
		return -3.0 * octaves - 45.0;
	case 2:
		return -6.0 * octaves - 45.0;
	case 3:
		return -4.5 * octaves - 45.0;
	case 4:
	{
		// At 1 kHz ra is about 0.794, or -2 dB, so the offset of -43 brings this curve to -45 as
		// well. The offsets of the next two cases do the same for their own ratios.
		const double ra = p12k * sq * sq / ((sq + p20) * (sq + p12k) * std::sqrt((sq + 107.7 * 107.7) * (sq + 737.9 * 737.9)));
		return 20.0 * std::log10(ra) - 43.0;
	}
	case 5:
	{
		const double rb = p12k * f * sq / ((sq + p20) * (sq + p12k) * std::sqrt(sq + 158.5 * 158.5));
		return 20.0 * std::log10(rb) - 44.83;
	}
	case 6:
	{
		const double rc = p12k * sq / ((sq + p20) * (sq + p12k));
		return 20.0 * std::log10(rc) - 44.94;
	}
	case 7:
	{
		// The ratio works on squared frequencies but is converted with 20 * log10, so at 40 Hz,
		// where the low-end factor is one half, the curve loses about 6 dB against the plain
		// slope.
		const double rl = 11500.0 * 11500.0 * sq / ((sq + 11500.0 * 11500.0) * (sq + 40.0 * 40.0));
		return -4.5 * octaves - 44.94 + 20.0 * std::log10(rl);
	}
	// Kind 0 is the flat line.
	default:
		return -45.0;
	}
}

} // namespace

CErrorChain* CSpectrumContainer::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	colorSwatch.bind(this, CString(), CString(), nullptr, CString("color-swatch"));
	colorSwatch.setRequired(true);
	// With a negative count the import list starts empty, and updateImportSlots grows it to the
	// parameter's element count.
	importSlotCount = getAttrInt("import-slot-count");
	if (importSlotCount >= 0)
		importSlots.resize(importSlotCount);
	useUnderlay = getAttrBool("use-underlay");
	vizExchange.bind(this, CString("ui.viz-exchange"), CString(), nullptr, CString());
	vizExchange.setRequired(true);
	vizExchange.listenEvent(CString("export-slot-names-changed"), CString("update-slot-names"));
	liveSlot.enabled = true;
	liveSlot.secondaryVizName = getAttrString("viz-name-extra");
	const CString& extraSelector = getAttrString("group-selector-extra");
	// The underlay slot is in use only with a second group selector. It copies the secondary
	// stream name, so the live slot must have been given its name before.
	if (!extraSelector.isEmpty())
	{
		underlaySlot.groupSelector = extraSelector;
		underlaySlot.enabled = true;
		underlaySlot.secondaryVizName = liveSlot.secondaryVizName;
	}
	// A negative maximum means no static slots.
	staticSlots.resize(std::max(getAttrInt("static-spectrum-count-max"), 0));
	// The flag keeps syncSlot from making a secondary view and makes createSpectrumView ask for a
	// view without a stream.
	for (CSpectrumSlot* slot : staticSlots)
		slot->isStatic = true;
	// The label lists usually lie later in the XML: they announce themselves once they exist.
	importList.bind(this, CString(), CString(), nullptr, CString("export-specimport-list"));
	// Waits only for a list that is named but does not resolve yet. Without the attribute there
	// are no import captions, and updateImportLabels returns early.
	if (importList.get() == nullptr && !getAttrString("export-specimport-list").isEmpty())
		listenObject(resolveFullName(getAttrString("export-specimport-list")), CString("view-ready"),
			CString("specimport-list-ready"));
	staticList.bind(this, CString(), CString(), nullptr, CString("export-specstatic-list"));
	if (staticList.get() == nullptr && !getAttrString("export-specstatic-list").isEmpty())
		listenObject(resolveFullName(getAttrString("export-specstatic-list")), CString("view-ready"),
			CString("specstatic-list-ready"));
	return nullptr;
}

CErrorChain* CSpectrumContainer::initChilds()
{
	return ZEM_PASS_UP_OBJ(syncAllSlots(), getFullName());
}

void CSpectrumContainer::onRegisterUIParam(CUIParam* uiParam)
{
	const CString name = uiParam->getShortName();
	// The two arrays pair by position: names[k] fills *slots[k]. A new parameter must go to the
	// same place in both, and a name not listed leaves the fields as they are.
	CUIParam** slots[] = {&importSlotsParam, &importColorParam, &underlayGroupParam, &staticColorParam, &staticDataParam,
		&staticEnableParam, &staticNameParam, &staticShiftParam};
	const char* const names[] = {"ui-param-import-slots", "ui-param-import-color", "ui-param-spec-underlay-group",
		"ui-param-static-color", "ui-param-static-data", "ui-param-static-enable", "ui-param-static-name",
		"ui-param-static-shift"};
	for (std::size_t k = 0; k < std::size(names); ++k)
		if (name.equals(names[k]))
			*slots[k] = uiParam;
}

// The changed range is ignored, as the update steps read the parameter's elements afresh.
CErrorChain* CSpectrumContainer::onUIParamChange(CUIParam* uiParam, std::int32_t /*first*/, std::int32_t /*count*/)
{
	return ZEM_PASS_UP_OBJ(updateParamState(uiParam), getFullName());
}

// Passes the same map to both views of the slot and skips a view that does not exist. The first
// error ends the round, so later views are then not told.
CErrorChain* CSpectrumContainer::freezeSlot(CSpectrumSlot& slot, CAttrMap& params)
{
	for (CSpectrum* view : {slot.view, slot.secondaryView})
		if (view != nullptr)
			if (CErrorChain* error = view->runEvent(CString("freeze"), params))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CSpectrumContainer::onFreeze(CAttrMap& params)
{
	if (CErrorChain* error = freezeSlot(liveSlot, params))
		return error;
	if (CErrorChain* error = freezeSlot(underlaySlot, params))
		return error;
	for (CSpectrumSlot* slot : importSlots)
		if (CErrorChain* error = freezeSlot(*slot, params))
			return error;
	return nullptr;
}

CErrorChain* CSpectrumContainer::onSpecimportListReady()
{
	return ZEM_PASS_UP_OBJ(updateImportLabels(), getFullName());
}

// Takes the full static update, not just a caption step, because names and colours are gathered
// while the slots are applied.
CErrorChain* CSpectrumContainer::onSpecstaticListReady()
{
	return ZEM_PASS_UP_OBJ(updateStaticSlots(), getFullName());
}

// A slot's colour and fill come from the hub together with its name, so the whole import update
// runs again. Before the parameter is registered this passes null, which updateParamState accepts.
CErrorChain* CSpectrumContainer::onUpdateSlotNames()
{
	return ZEM_PASS_UP_OBJ(updateParamState(importSlotsParam), getFullName());
}

// Static slots are left out: they need their parameters and a snapshot, and updateStaticSlots
// syncs them one by one.
CErrorChain* CSpectrumContainer::syncAllSlots()
{
	if (CErrorChain* error = syncSlot(underlaySlot))
		return error;
	if (CErrorChain* error = syncSlot(liveSlot))
		return error;
	for (CSpectrumSlot* slot : importSlots)
		if (CErrorChain* error = syncSlot(*slot))
			return error;
	return nullptr;
}

// The slot's pointers are cleared at once although the views go later, so syncSlot can put new
// views into the slot straight away. Calling it on an empty slot does nothing.
CErrorChain* CSpectrumContainer::releaseSlotViews(CSpectrumSlot& slot)
{
	// Released later, by the parent on the bridge's thread: the views may be inside a handler.
	for (CSpectrum** view : {&slot.view, &slot.secondaryView})
	{
		if (*view == nullptr)
			continue;
		(*view)->releaseBridged();
		*view = nullptr;
	}
	return nullptr;
}

// Covers what can change while a view lives. Group selector, stream name and export slot are given
// at creation only. A new changeable setting belongs both here and in createSpectrumView, or the
// two paths will differ.
CErrorChain* CSpectrumContainer::applySlotAttrs(CSpectrum* view, const CSpectrumSlot& slot)
{
	if (CErrorChain* error = view->setAttrInt(CString("is-hidden"), slot.visible ? 0 : 1, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = view->setAttrInt(CString("color-index"), slot.colorIndex, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = view->setAttrInt(CString("is-filled"), slot.filled ? 1 : 0, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = view->setAttrInt(CString("is-imported"), slot.imported ? 1 : 0, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(view->setAttrDouble(CString("gain-shift"), slot.gainShift, true), getFullName());
}

CErrorChain* CSpectrumContainer::syncSlot(CSpectrumSlot& slot)
{
	// A view is tied to the export slot it was made for. Going from slot 2 to slot 5 releases the
	// views and builds new ones below, while a mere colour change keeps them.
	if (slot.appliedSlot != slot.exportSlot || !slot.enabled)
	{
		if (CErrorChain* error = releaseSlotViews(slot))
			return error;
		if (!slot.enabled)
			return nullptr;
	}
	if (slot.view != nullptr)
	{
		if (CErrorChain* error = applySlotAttrs(slot.view, slot))
			return error;
		if (slot.secondaryView != nullptr)
			return applySlotAttrs(slot.secondaryView, slot);
		return nullptr;
	}
	if (CErrorChain* error = createSpectrumView(slot.view, slot.groupSelector, CString(), slot.colorIndex, slot.filled,
			slot.gainShift, slot.imported, slot.exportSlot, -1, slot.isStatic, slot.visible))
		return error;
	// The secondary view shares the slot's settings and differs in its stream name. A snapshot has
	// no second stream.
	if (!slot.secondaryVizName.isEmpty() && !slot.isStatic)
		if (CErrorChain* error = createSpectrumView(slot.secondaryView, slot.groupSelector, slot.secondaryVizName,
				slot.colorIndex, slot.filled, slot.gainShift, slot.imported, slot.exportSlot, -1, false, slot.visible))
			return error;
	// Set only after creation succeeded, so it names the export slot the present views belong to.
	slot.appliedSlot = slot.exportSlot;
	return nullptr;
}

CErrorChain* CSpectrumContainer::createSpectrumView(CSpectrum*& view, const CString& groupSelector, const CString& vizName,
	std::int32_t colorIndex, bool filled, double gainShift, bool imported, std::int32_t exportSlot, std::int32_t exportGroup,
	bool isStatic, bool visible)
{
	// Everything is put into the map before createChild, so the view has its settings from the
	// start and needs no applySlotAttrs afterwards.
	CAttrMap attrs;
	attrs.findOrInsertCStr("is-hidden")->value.setInt(visible ? 0 : 1);
	attrs.findOrInsertCStr("color-index")->value.setInt(colorIndex);
	attrs.findOrInsertCStr("is-filled")->value.setInt(filled ? 1 : 0);
	attrs.findOrInsertCStr("is-imported")->value.setInt(imported ? 1 : 0);
	attrs.findOrInsertCStr("export-slot")->value.setInt(exportSlot);
	attrs.findOrInsertCStr("export-group")->value.setInt(exportGroup);
	attrs.findOrInsertCStr("gain-shift")->value.setDouble(gainShift);
	// Imports lie below the instance's own curves.
	attrs.findOrInsertCStr("z-index")->value.setFromString(CString(exportSlot >= 0 ? "1 ^" : "100 ^"));
	if (!groupSelector.isEmpty())
		attrs.findOrInsertCStr("group-selector")->value.setFromString(groupSelector);
	if (!vizName.isEmpty())
	{
		// A stream name of its own is what makes a view secondary; the main view is created
		// without one.
		attrs.findOrInsertCStr("is-secondary")->value.setInt(1);
		attrs.findOrInsertCStr("viz-name")->value.setFromString(vizName);
	}
	if (isStatic)
	{
		attrs.findOrInsertCStr("is-static")->value.setInt(1);
		attrs.findOrInsertCStr("viz-name")->value.setFromString(CString());
	}
	// The caller's pointer is cleared first and set only on success. After a failure the slot is
	// empty and the next syncSlot tries again.
	view = nullptr;
	CSpectrum* made = nullptr;
	CErrorChain* error = createChild(made, getAttrString("spectrum-tag"), CString("spectrum"), true, &attrs);
	// A view that failed its set-up is not the slot's: it would show nothing and never be rebuilt.
	if (error != nullptr)
	{
		if (made != nullptr)
			made->releaseBridged();
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	view = made;
	return nullptr;
}

CErrorChain* CSpectrumContainer::updateParamState(CUIParam* uiParam)
{
	// This test must stay ahead of the comparisons: a parameter that is not registered is null
	// too, so a null argument would match it and the update would read through a null pointer.
	if (uiParam == nullptr)
		return nullptr;
	if (uiParam == importColorParam)
		return updateImportColors();
	if (uiParam == importSlotsParam)
		return updateImportSlots();
	// The underlay's colour depends on the chosen group. Going through this method again, not
	// straight to updateImportColors, keeps the null check for the colour parameter.
	if (uiParam == underlayGroupParam)
		return updateParamState(importColorParam);
	if (uiParam == staticColorParam || uiParam == staticDataParam || uiParam == staticEnableParam ||
		uiParam == staticNameParam || uiParam == staticShiftParam)
		return updateStaticSlots();
	return nullptr;
}

CErrorChain* CSpectrumContainer::updateImportColors()
{
	// Element 0 is the live colour. Without the underlay option the underlay takes element 1 of
	// the same parameter.
	liveSlot.colorIndex = containerParamInt(importColorParam, 0);
	if (!useUnderlay)
		underlaySlot.colorIndex = containerParamInt(importColorParam, 1);
	else
	{
		if (underlayGroupParam == nullptr)
			return ZEM_ERROR_OBJ(nullptr, getFullName(),
				"@zemstr_CSpectrumContainer_updateParamState_NoUnderlayGroup Unable to find underlay group UI parameter.");
		const std::int32_t group = containerParamInt(underlayGroupParam, 0);
		// The group value counts from one: 3 reads the colour of group index 2, and anything below
		// 1 falls back to colour 0.
		underlaySlot.colorIndex = group < 1 ? 0 : containerParamInt(importColorParam, 0, group - 1);
	}
	// The captions need only slot state and the hub, so they can be rebuilt before the views are
	// synced.
	if (CErrorChain* error = updateImportLabels())
		return error;
	return syncAllSlots();
}

CErrorChain* CSpectrumContainer::updateImportSlots()
{
	// The configured count is a lower bound: -1 with an eight-element parameter gives 8, and 10
	// with the same parameter gives 10.
	const std::int32_t n = std::max(importSlotCount, importSlotsParam->getElementCount());
	for (CSpectrumSlot* slot : importSlots)
	{
		// Slots beyond n stay disabled, so the sync that follows releases their views. The list
		// itself does not shrink.
		slot->enabled = false;
		slot->secondaryVizName = liveSlot.secondaryVizName;
	}
	CVizExchange* hub = vizExchange.get();
	for (std::int32_t i = 0; i < n; ++i)
	{
		const std::int32_t v = containerParamInt(importSlotsParam, i);
		if (i >= importSlots.count())
		{
			// A slot added here missed the loop above and has to get its secondary stream name
			// now.
			importSlots.resize(i + 1);
			importSlots[i]->secondaryVizName = liveSlot.secondaryVizName;
		}
		CSpectrumSlot& slot = *importSlots[i];
		// The value counts from one, with 0 for none: 3 selects export slot 2, while 0 gives -1
		// and a disabled slot.
		slot.exportSlot = v - 1;
		slot.enabled = v > 0;
		slot.imported = true;
		// Without the hub there are no slot names: colour and fill stay as they are.
		if (hub == nullptr || !slot.enabled)
			continue;
		CString title;
		std::int32_t opt1 = -1;
		std::int32_t opt2 = -1;
		CDynListAudioExportSlots::getSlotInfo(hub, v - 1, title, &opt1, &opt2);
		// An option still at -1 was not supplied, and the slot keeps its present colour or fill.
		if (opt1 >= 0)
			slot.colorIndex = opt1;
		if (opt2 >= 0)
			slot.filled = opt2 != 0;
	}
	// Hands over to the colour step, which brings captions and views in line with the slots
	// changed here.
	return updateParamState(importColorParam);
}

CErrorChain* CSpectrumContainer::updateImportLabels()
{
	CObject* list = importList.get();
	if (list == nullptr || importSlotsParam == nullptr || importColorParam == nullptr)
		return nullptr;
	// The old labels are released later, so the child count does not drop during the loop and the
	// index stays right.
	for (std::int32_t k = 0; k < list->getChildCount(); ++k)
	{
		CObject* old = list->getChild(k);
		// A hidden label is already on its way out: one release request each.
		if (old->getAttrBool("is-hidden"))
			continue;
		// Hidden at once because the label remains a child for a while and would otherwise show
		// beside its successor.
		if (CErrorChain* error = old->setAttrInt(CString("is-hidden"), 1, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		old->releaseBridged();
	}
	CVizExchange* hub = vizExchange.get();
	CColorSwatch* swatch = colorSwatch.get();
	for (CSpectrumSlot* slot : importSlots)
	{
		if (!slot->enabled || !slot->visible)
			continue;
		CString title;
		std::int32_t opt1 = -1;
		std::int32_t opt2 = -1;
		CDynListAudioExportSlots::getSlotInfo(hub, slot->exportSlot, title, &opt1, &opt2);
		const CString* color = swatch != nullptr ? swatch->colorNames.findValue(opt1) : nullptr;
		CAttrMap attrs;
		attrs.findOrInsertCStr("title")->value.setFromString(title);
		attrs.findOrInsertCStr("color")->value.setFromString(color != nullptr ? *color : CString());
		attrs.findOrInsertCStr("is-filled")->value.setInt(opt2 != 0 ? 1 : 0);
		CObject* label = nullptr;
		if (CErrorChain* error = list->createChild(label, getAttrString("export-label-tag"), CString("label"), false, &attrs))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

// applyStaticSlot reads these five parameters without checking them, so a partly registered set
// counts as none.
bool CSpectrumContainer::hasStaticParams() const
{
	return staticColorParam != nullptr && staticDataParam != nullptr && staticEnableParam != nullptr &&
		staticNameParam != nullptr && staticShiftParam != nullptr;
}

CErrorChain* CSpectrumContainer::applyStaticSlot(std::int32_t i, CStringList& names, CStringList& colors)
{
	CSpectrumSlot& slot = *staticSlots[i];
	// A switched-off snapshot is hidden, not disabled: its view and data stay, and switching it on
	// needs no rebuild.
	slot.enabled = true;
	slot.visible = staticEnableParam->getValue(i)[0] >= 0.5;
	slot.colorIndex = containerParamInt(staticColorParam, i);
	CString shiftText;
	staticShiftParam->getValueText(i, shiftText);
	// The shift is parsed from the parameter's text. "-3.5" gives -3.5; text that is no number, or
	// not a finite one, gives 0.
	bool isNumber = false;
	const double shift = shiftText.toDouble(&isNumber);
	slot.gainShift = isNumber && std::isfinite(shift) ? shift : 0.0;
	if (CErrorChain* error = syncSlot(slot))
		return error;
	CSpectrum* view = slot.view;
	if (view == nullptr)
		return nullptr;
	if (CErrorChain* error = view->loadImportedSpectrum(staticDataParam, i))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A caption needs a visible curve, and an empty data item leaves hasData[0] false. The channel
	// count is tested first so that index 0 exists. Captions therefore close up: with slots 0 and
	// 2 shown, slot 2 gets the second label.
	if (staticList.get() == nullptr || view->getChannelCount() != 1 || !view->getCurve()->hasData[0] || !slot.visible)
		return nullptr;
	CString name;
	staticNameParam->getValueText(i, name);
	names.add(name);
	const CString* color = nullptr;
	if (CColorSwatch* swatch = view->getColorSwatch())
		color = swatch->colorNames.findValue(view->getAttrInt("color-index"));
	// A colour is added even when it has no name, because fillStaticLabels reads both lists with
	// one index.
	colors.add(color != nullptr ? *color : CString());
	return nullptr;
}

CErrorChain* CSpectrumContainer::fillStaticLabels(CObject* list, const CStringList& names, const CStringList& colors)
{
	// Labels are reused and rewritten below, so it does not matter which ones go. The loop ends
	// only because release takes the child out at once; a deferred release would not do here.
	while (list->getChildCount() > names.count())
		list->getChild(0)->release();
	while (list->getChildCount() < names.count())
	{
		CObject* label = nullptr;
		if (CErrorChain* error = list->createChild(label, getAttrString("export-label-tag"), CString("label"), false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	for (std::int32_t k = 0; k < names.count(); ++k)
	{
		CObject* label = list->getChild(k);
		if (CErrorChain* error = label->setAttr(CString("title"), *names[k], true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = label->setAttr(CString("color"), *colors[k], true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

CErrorChain* CSpectrumContainer::updateStaticSlots()
{
	if (!hasStaticParams())
		return nullptr;
	CStringList names;
	CStringList colors;
	// Runs in slot order, which is also the order of the captions.
	for (std::int32_t i = 0; i < staticSlots.count(); ++i)
		if (CErrorChain* error = applyStaticSlot(i, names, colors))
			return error;
	// The views are up to date even without a list; once the list reports ready, this method runs
	// again and fills it.
	if (CObject* list = staticList.get())
		return fillStaticLabels(list, names, colors);
	return nullptr;
}

void CSpectrumContainer::resetLiveViews()
{
	for (CSpectrumSlot* slot : {&liveSlot, &underlaySlot})
	{
		if (!slot->enabled)
			continue;
		// Uses the same path as a stopped stream, so a reset view and one that lost its stream end
		// up in the same state.
		for (CSpectrum* view : {slot->view, slot->secondaryView})
			if (view != nullptr)
				view->onVizTimeout();
	}
}

CSpectrum* CSpectrumContainer::getStaticView(std::int32_t i) const
{
	return i >= 0 && i < staticSlots.count() ? staticSlots[i]->view : nullptr;
}

bool CSpectrumContainer::liveViewHasData(std::int32_t i) const
{
	const CSpectrum* view = i == 0 ? liveSlot.view : (i == 1 ? liveSlot.secondaryView : nullptr);
	return view != nullptr && view->hasData();
}

// Changes the parameter, not the slot; 1.0 lies above the 0.5 that applyStaticSlot tests for.
void CSpectrumContainer::enableStatic(std::int32_t element)
{
	if (staticEnableParam != nullptr)
		staticEnableParam->setValue(element, -1, CUIParamValues(1.0));
}

CErrorChain* CSpectrumContainer::captureStatic(std::int32_t element, std::int32_t i)
{
	// Only the two live views can be captured.
	CSpectrum* view = i == 0 ? liveSlot.view : (i == 1 ? liveSlot.secondaryView : nullptr);
	if (view == nullptr || staticDataParam == nullptr)
		return nullptr;
	// Stored before the slot is enabled, so the slot is not switched on with its old snapshot. A
	// view without data stores nothing and reports no error, and the slot is enabled with what it
	// held.
	if (CErrorChain* error = view->storeSpectrum(staticDataParam, element))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	enableStatic(element);
	return nullptr;
}

CErrorChain* CSpectrumContainer::setStaticReference(std::int32_t element, std::int32_t kind)
{
	if (staticDataParam == nullptr || kind < 0 || kind >= kReferenceKinds)
		return nullptr;
	constexpr std::int32_t kBlockSize = 4096;
	constexpr double kSampleRate = 44100.0;
	CAudioVizDataSpectrum packet;
	packet.sampleRate = kSampleRate;
	packet.blockSize = kBlockSize;
	packet.spectrumType = 2;
	packet.window = 0;
	packet.timeSpan = 60.0;
	// 4096 samples give 2049 values, from 0 Hz to 22050 Hz in steps of about 10.77 Hz.
	packet.values.resize(kBlockSize / 2 + 1);
	// Starts at bin 1 because referenceLevel takes a logarithm of the frequency. Bin 0 then
	// repeats bin 1's level.
	for (std::int32_t k = 1; k <= kBlockSize / 2; ++k)
		packet.values[k] = referenceLevel(kind, k * kSampleRate / kBlockSize);
	packet.values[0] = packet.values[1];
	CSpectrumData data;
	// These levels are already in dB and go with false; the CSV import and the offline analysis
	// pass true with linear magnitudes.
	data.fromPacket(packet, CString("1"), CString("C"), false);
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = data.saveToMemory(bytes))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	staticDataParam->setDataItem(element, 0, bytes);
	enableStatic(element);
	return nullptr;
}

} // namespace zem

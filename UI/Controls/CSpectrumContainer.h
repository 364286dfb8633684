#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CPtrList.h"
#include "Core/CTarget.h"
#include "UI/CColorSwatch.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CSpectrumSlot.h"

#include <cstdint>

namespace zem {

class CAttrMap;
class CSpectrum;
class CUIParam;

// "ui:spectrum-container": an invisible view that stacks spectrum views over a graph area. It
// keeps them in slots: the live slot (the instance's own stream and an optional secondary
// one), an underlay slot (the same streams of a second channel group), import slots (other
// instances' export slots, chosen by a UI parameter) and static slots (stored snapshots). Each
// slot gets its views from the run-time template "spectrum-tag"; the container keeps their
// colour, fill, visibility and gain shift in line with its UI parameters, forwards "freeze",
// and keeps the caption lists of the imported and static spectra. It draws nothing.
// Main thread.
class CSpectrumContainer : public CView, public CUIParamUpdateHandler
{
public:
	// The reference curves setStaticReference knows.
	static constexpr std::int32_t kReferenceKinds = 8;

	CSpectrumContainer() = default;
	~CSpectrumContainer() override = default;

	[[nodiscard]] CErrorChain* init() override;
	// Builds the views of the live, underlay and import slots, and only that: the views come
	// from templates, not from children of the XML.
	[[nodiscard]] CErrorChain* initChilds() override;

	void onRegisterUIParam(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;
	// Main thread: "freeze" to every live and import view (static ones stay).
	[[nodiscard]] virtual CErrorChain* onFreeze(CAttrMap& params); ZEM_HANDLER_LINE(onFreeze)
	// Main thread: the caption lists came into being after the container.
	[[nodiscard]] virtual CErrorChain* onSpecimportListReady(); ZEM_HANDLER_LINE(onSpecimportListReady)
	[[nodiscard]] virtual CErrorChain* onSpecstaticListReady(); ZEM_HANDLER_LINE(onSpecstaticListReady)
	// Main thread: the hub's export slot names changed.
	[[nodiscard]] virtual CErrorChain* onUpdateSlotNames(); ZEM_HANDLER_LINE(onUpdateSlotNames)

	[[nodiscard]] CErrorChain* syncAllSlots();
	[[nodiscard]] CErrorChain* syncSlot(CSpectrumSlot& slot);
	[[nodiscard]] CErrorChain* updateParamState(CUIParam* uiParam);
	[[nodiscard]] CErrorChain* updateImportLabels();
	[[nodiscard]] CErrorChain* updateStaticSlots();
	// The live and underlay views lose their data (each only while its slot is in use).
	void resetLiveViews();
	// Null outside 0 .. static slot count - 1.
	CSpectrum* getStaticView(std::int32_t i) const;
	// i: 0 the live slot's main view, 1 its secondary view; false for any other i.
	bool liveViewHasData(std::int32_t i) const;
	// Stores the live slot's main (i = 0) or secondary (i = 1) spectrum into static slot element.
	[[nodiscard]] CErrorChain* captureStatic(std::int32_t element, std::int32_t i);
	// Stores reference curve kind (0..7) into static slot element; other kinds change nothing.
	[[nodiscard]] CErrorChain* setStaticReference(std::int32_t element, std::int32_t kind);

	const CSpectrumSlot& getLiveSlot() const { return liveSlot; }
	const CSpectrumSlot& getUnderlaySlot() const { return underlaySlot; }
	std::int32_t getImportSlotCount() const { return importSlots.count(); }
	const CSpectrumSlot* getImportSlot(std::int32_t i) const { return i >= 0 && i < importSlots.count() ? importSlots[i] : nullptr; }
	std::int32_t getStaticSlotCount() const { return staticSlots.count(); }
	const CSpectrumSlot* getStaticSlot(std::int32_t i) const { return i >= 0 && i < staticSlots.count() ? staticSlots[i] : nullptr; }

private:
	[[nodiscard]] CErrorChain* createSpectrumView(CSpectrum*& view, const CString& groupSelector, const CString& vizName,
		std::int32_t colorIndex, bool filled, double gainShift, bool imported, std::int32_t exportSlot, std::int32_t exportGroup,
		bool isStatic, bool visible);
	[[nodiscard]] CErrorChain* applySlotAttrs(CSpectrum* view, const CSpectrumSlot& slot);
	[[nodiscard]] CErrorChain* updateImportColors();
	[[nodiscard]] CErrorChain* updateImportSlots();
	[[nodiscard]] CErrorChain* freezeSlot(CSpectrumSlot& slot, CAttrMap& params);
	[[nodiscard]] CErrorChain* releaseSlotViews(CSpectrumSlot& slot);
	// Slot i's static settings; names and colours of shown snapshots are appended.
	[[nodiscard]] CErrorChain* applyStaticSlot(std::int32_t i, CStringList& names, CStringList& colors);
	[[nodiscard]] CErrorChain* fillStaticLabels(CObject* list, const CStringList& names, const CStringList& colors);
	void enableStatic(std::int32_t element);
	bool hasStaticParams() const;

	CTarget<CColorSwatch*> colorSwatch;
	CPtrList<CSpectrumSlot> importSlots;
	std::int32_t importSlotCount = -1;
	CSpectrumSlot liveSlot;
	CTarget<CObject*> importList;
	CTarget<CObject*> staticList;
	CPtrList<CSpectrumSlot> staticSlots;
	CUIParam* importSlotsParam = nullptr;
	CUIParam* importColorParam = nullptr;
	CUIParam* underlayGroupParam = nullptr;
	CUIParam* staticColorParam = nullptr;
	CUIParam* staticDataParam = nullptr;
	CUIParam* staticEnableParam = nullptr;
	CUIParam* staticNameParam = nullptr;
	CUIParam* staticShiftParam = nullptr;
	CSpectrumSlot underlaySlot;
	bool useUnderlay = false;
	CTarget<CVizExchange*> vizExchange;
};

} // namespace zem

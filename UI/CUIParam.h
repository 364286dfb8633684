#pragma once

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "UI/CUIParamValues.h"

#include <cstdint>

namespace zem {

class CParamBridge;
class CParamGroupSelector;
class CSharedAttribute;
class CUIParamUpdateHandler;

// "ui:ui-param": a control's handle on one value of the plug-in. A child of its handler
// (CUIParamUpdateHandler), bound to one of three sources:
// - bridged: one element of an audio parameter through a CParamBridge ("bridge", "element"), in
//   a current channel group that is fixed or follows a group selector ("group-selector");
// - shared: a CSharedAttribute kept in application data ("shared-attribute");
// - simple: a value of its own, kept as text, with a range ("is-simple-attr").
// Controls read and write it in plain, normalised (0..1) or display units, bracket a gesture
// with beginEdit/endEdit so that it becomes one undo step, and hear of changes and activity
// through their handler. Element offsets count from "element"; a group below 0 means the
// current group. Main thread only, no locks.
class CUIParam : public CObject
{
public:
	CUIParam();
	~CUIParam() override;

	// Binds the source, registers with the handler and reports the first activity.
	[[nodiscard]] CErrorChain* init() override;
	// Follows the bridge's "param-change", delivers a full update, raises "ui-param-ready".
	[[nodiscard]] CErrorChain* initChilds() override;

	// "bridge": rebinds to another bridge once the children are initialised (init reads it before).
	[[nodiscard]] virtual CErrorChain* attrBridge(CAttrValue& value); ZEM_HANDLER_LINE(attrBridge)
	// "element": a new element delivers a full update.
	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& value); ZEM_HANDLER_LINE(attrElement)
	// "shared-attribute-value": the simple or shared value as text ("true"/"false" become "1"/"0").
	[[nodiscard]] virtual CErrorChain* attrSharedAttributeValue(CAttrValue& value); ZEM_HANDLER_LINE(attrSharedAttributeValue)
	// "group-change" of the group selector ("index").
	[[nodiscard]] virtual CErrorChain* onGroupChange(CAttrMap& params); ZEM_HANDLER_LINE(onGroupChange)
	// "param-change" of the bridge ("group", "element-offset", "element-count", "is-replacing").
	[[nodiscard]] virtual CErrorChain* onParamChange(CAttrMap& params); ZEM_HANDLER_LINE(onParamChange)

	// True for a shared or simple value, or a bridge with a description and an element >= 0. A
	// change is reported to the handler (its errors are logged). Getters and setters run it first.
	bool checkActivity();

	// Reads; an inactive UI parameter gives zeros and empty texts.
	CUIParamValues getValue(std::int32_t elementOffset = 0, std::int32_t group = -1);
	CUIParamValues getNormValue(std::int32_t elementOffset = 0, std::int32_t group = -1);
	// A negative style counts as the normal one.
	void getValueText(std::int32_t elementOffset, CString& text, std::int32_t textStyle = 0, std::int32_t group = -1,
		std::int32_t valueIndex = 0);
	// The defaults need no activity: a control may show them before the values arrive.
	double getDefValue(std::int32_t elementOffset = 0, std::int32_t valueIndex = 0);
	// 0.5 while the bridge has no description.
	double getDefNormValue(std::int32_t elementOffset = 0, std::int32_t valueIndex = 0);
	CString getDefValueText(std::int32_t elementOffset = 0, std::int32_t valueIndex = 0, std::int32_t textStyle = 0);
	std::int32_t getElementCount(std::int32_t group = -1);
	std::int32_t getValueCount();
	double getMinValue(std::int32_t valueIndex = 0);
	double getMaxValue(std::int32_t valueIndex = 0);
	// The bytes of a raw item of the current group; null unless the element exists there.
	const CBuffer<std::uint8_t>* getDataItem(std::int32_t elementOffset = 0, std::int32_t valueIndex = 0);
	double convertNormToDisplayValue(std::int32_t valueIndex, double value);
	double convertDisplayValueToNorm(std::int32_t valueIndex, double value);

	// Writes. Each opens a pending undo step first; an inactive UI parameter and an element below
	// 0 ignore them.
	void setValue(std::int32_t elementOffset, std::int32_t group, CUIParamValues values);
	void setNormValue(std::int32_t elementOffset, std::int32_t group, CUIParamValues values);
	// Normalised records of count elements from firstOffset.
	void setValueList(std::int32_t firstOffset, std::int32_t count, const CUIParamValues* records, bool isReplacing,
		std::int32_t group = -1);
	void setValueFromText(std::int32_t elementOffset, const CString& text, std::int32_t valueIndex = 0);
	// The buffer's bytes are taken over (it is left empty).
	void setDataItem(std::int32_t elementOffset, std::int32_t valueIndex, CBuffer<std::uint8_t>& bytes);
	// Does not open the pending step: a reset makes its own.
	void resetValue(std::int32_t elementOffset = 0, bool doCreateUndo = true, bool useFirstElement = false,
		std::int32_t group = -1, std::int32_t undoId = -1);

	// A normalised value (0..1) of a simple UI parameter (mapped onto its range), or a plain
	// value of a shared one, stored as text with 4 decimals.
	[[nodiscard]] CErrorChain* setSimpleValue(double value);
	// Shared: stored in application data. Simple: the attribute, then "value-changed".
	[[nodiscard]] CErrorChain* setSharedAttributeValue(const CString& text);

	// Gesture brackets, nestable: the outermost beginEdit records the undo request, the first
	// value change opens the step, the outermost endEdit submits it (unless keepStepOpen) and
	// drops a request that no change used. groups (may be null) name the groups in the label.
	void beginEdit(bool isMergeable = false, std::int32_t mergeKey = -1, const CArray<std::int32_t>* groups = nullptr,
		bool isKeepStep = false);
	void endEdit(bool keepStepOpen = false);
	void openPendingEdit();

	// All elements between the current group and another, as one undo step.
	void copyToGroup(std::int32_t targetGroup);
	void copyFromGroup(std::int32_t sourceGroup);

	// While deferred, value changes are collected; the flush delivers them merged into runs.
	void deferUpdates() { isDeferred = true; }
	[[nodiscard]] CErrorChain* flushDeferredUpdates();

	CParamBridge* getBridge() const { return bridge; }
	CParamGroupSelector* getGroupSelector() const { return groupSelector; }
	CSharedAttribute* getSharedAttribute() const { return sharedAttribute; }
	CUIParamUpdateHandler* getHandler() const { return handler; }
	std::int32_t getElement() const { return element; }
	std::int32_t getGroup() const { return group; }
	bool isUIParamActive() const { return isActive; }
	bool isSimple() const { return isSimpleAttr; }
	bool isUpdatesDeferred() const { return isDeferred; }
	bool hasOpenStep() const { return stepOpened; }
	bool hasPendingEdit() const { return pendingEdit; }
	std::int32_t getEditDepth() const { return editDepth; }
	const CString& getValueTextRaw() const { return valueText; }

	// Changes of more elements than this are deferred as one full update.
	static constexpr std::int32_t kMaxDeferredRun = 4096;

private:
	// element + offset; false when it lies below 0 or beyond int32 (reads then use the default row 0).
	bool absoluteElement(std::int32_t elementOffset, std::int32_t& absolute) const;
	// The absolute element of a bridged write and the pending edit opened; false when nothing is written.
	bool beginWrite(std::int32_t elementOffset, bool isBridged, std::int32_t& absolute);
	std::int32_t resolveGroup(std::int32_t requested) const { return requested < 0 ? group : requested; }
	bool isBridgedActive();
	// Reads "group-selector": a fixed group or a selector to follow.
	[[nodiscard]] CErrorChain* bindGroupSelector();
	[[nodiscard]] CErrorChain* notifyActivity();
	void deferElements(std::int32_t first, std::int32_t count);
	[[nodiscard]] CErrorChain* updateOrDefer();
	void clearPendingEdit();
	void logError(CErrorChain* error) const;
	double normalizeSimple(double value) const;
	void copyBetweenGroups(std::int32_t from, std::int32_t to, std::int32_t labelGroup);

	CParamBridge* bridge = nullptr;
	std::int32_t element = 0;
	std::int32_t group = 0;
	CParamGroupSelector* groupSelector = nullptr;
	// Ordered set (values unused); -1 stands for a full update.
	CTreeMap<std::int32_t, bool> deferredElements;
	bool isActive = false;
	bool stepOpened = false;
	bool isDeferred = false;
	bool isSimpleAttr = false;
	bool isUpdateOnAnyGroup = false;
	bool pendingEdit = false;
	bool pendingMergeable = false;
	bool pendingKeepStep = false;
	std::int32_t pendingMergeKey = -1;
	CArray<std::int32_t> pendingGroups;
	CUIParamUpdateHandler* handler = nullptr;
	CSharedAttribute* sharedAttribute = nullptr;
	CString valueText;
	double simpleMin = 0.0;
	double simpleMax = 0.0;
	std::int32_t editDepth = 0;
	// The bridge whose "param-change" this object listens to (its full name at the time).
	CString listenedBridge;
};

} // namespace zem

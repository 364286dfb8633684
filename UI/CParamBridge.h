#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CParamInterfaceParamListener.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CUIParamValues.h"

#include <cstdint>

namespace zem {

class CAudioParamConverter;
class CAudioParamData;
class CAudioParamInfo;

// "ui:param-bridge": the editor's copy of one audio parameter ("param"), followed through the
// interface client ("interface-client"). Keeps the parameter's description and its values per
// channel group, answers reads from that copy, converts between plain, normalised, display and
// text forms, and sends changes, resets and undo steps as named commands. Several UI parameters
// may share a bridge, each on another element. Undo steps are named "<visual name> change" (or
// " reset"), with the group names in parentheses for parameters with several groups.
//
// Without a description reads give 0 (0.5 for getDefNormValue), empty texts and empty buffers,
// and writes do nothing. A single-group parameter reads and writes group 0 whatever the group.
// Main thread only, no locks.
class CParamBridge : public CObject, public CParamInterfaceParamListener
{
public:
	CParamBridge();
	~CParamBridge() override;

	// Binds the interface client ("interface-client").
	[[nodiscard]] CErrorChain* init() override;
	// Stops listening and removes a step still open.
	[[nodiscard]] CErrorChain* deinit() override;

	// "param": listens to the named parameter (after dropping the one listened to).
	[[nodiscard]] virtual CErrorChain* attrParam(CAttrValue& value); ZEM_HANDLER_LINE(attrParam)
	// "reset": "group" (0), "element" (0), "undo-id" (-1), "do-create-undo", "use-first-element".
	[[nodiscard]] virtual CErrorChain* onReset(CAttrMap& params); ZEM_HANDLER_LINE(onReset)
	// The description part of "update-param-info": a 32-bit flag, then the description when set.
	[[nodiscard]] CErrorChain* onParamInfo(CInputStream& stream) override;
	// Values of the audio side (or this bridge's echo): stored when the block has the
	// description's layout, then "param-change"; other blocks are ignored.
	[[nodiscard]] CErrorChain* onParamUpdate(const CAudioParamValueBlock& block) override;

	// Reads. Group and element are absolute; a negative element reads the default row 0.
	std::int32_t getElementCount(std::int32_t group) const;
	CUIParamValues getValues(std::int32_t group, std::int32_t element) const;
	CUIParamValues getNormValues(std::int32_t group, std::int32_t element) const;
	double getDefValue(std::int32_t element, std::int32_t valueIndex) const;
	double getDefNormValue(std::int32_t element, std::int32_t valueIndex) const;
	CString getDefValueText(std::int32_t element, std::int32_t valueIndex, std::int32_t textStyle) const;
	void getValueText(std::int32_t group, std::int32_t element, std::int32_t valueIndex, CString& text,
		std::int32_t textStyle) const;
	CString getNormValueText(std::int32_t valueIndex, std::int32_t textStyle, double normValue) const;
	CString getPlainValueText(std::int32_t valueIndex, std::int32_t textStyle, double value) const;
	// 0 when the text is no value.
	double parseValueText(const CString& text, std::int32_t valueIndex) const;
	double convertNormToValue(std::int32_t valueIndex, double value) const;
	double convertValueToNorm(std::int32_t valueIndex, double value) const;
	double convertNormToDisplayValue(std::int32_t valueIndex, double value) const;
	double convertDisplayValueToNorm(std::int32_t valueIndex, double value) const;
	// Whether the value's converter knows only whole plain values (enumerations, texts); false
	// without a description.
	bool isDiscrete(std::int32_t valueIndex) const;
	// The raw item the value names; an empty buffer when there is none.
	const CBuffer<std::uint8_t>& getDataItem(std::int32_t group, std::int32_t element, std::int32_t valueIndex) const;

	// Writes: sent as "change-param" into the current undo step, applied to the copy at once
	// (echo), then the audio side's answers are delivered. Nothing for a negative group or
	// element, or beyond what a value block may carry.
	void setValues(std::int32_t group, std::int32_t element, const CUIParamValues& values);
	// Each value clamped to 0..1, then converted.
	void setNormValues(std::int32_t group, std::int32_t element, const CUIParamValues& normValues);
	void setValueList(std::int32_t group, std::int32_t firstElement, std::int32_t count, const CUIParamValues* normRecords,
		bool isReplacing);
	// A text that is no value changes nothing; string parameters take the text as a new item.
	void setValueFromText(std::int32_t group, std::int32_t element, std::int32_t valueIndex, const CString& text);
	// Raw parameters: the bytes become a new item (the buffer is left empty).
	void setDataItem(std::int32_t group, std::int32_t element, std::int32_t valueIndex, CBuffer<std::uint8_t>& bytes);
	// Group -1: every group; element -1: every element (the audio side's reset rule).
	void resetValue(std::int32_t group, std::int32_t element, std::int32_t undoId, bool doCreateUndo, bool useFirstElement);
	// The source group's stored row as a replacing change of the target group (no echo).
	void copyGroup(std::int32_t sourceGroup, std::int32_t targetGroup, std::int32_t undoId);

	// Opens this bridge's undo step (an open one is removed first), unless keepStep.
	void beginChange(std::int32_t group, bool isMergeable, std::int32_t mergeKey, const CArray<std::int32_t>* groups,
		bool isKeepStep);
	// Submits the open step with its label kept.
	void endUndo();
	// Joins a step opened elsewhere (-1 detaches without a command).
	void setUndoId(std::int32_t id);

	bool hasDescription() const { return description != nullptr; }
	const CAudioParamInfo* getDescription() const { return description; }
	bool isSingleGroup() const;
	const CAudioParamStorage& getStorage() const { return storage; }
	std::int32_t getListenerId() const { return listenerId; }
	std::int32_t getUndoId() const { return undoId; }
	bool getIsChanged() const { return isChanged; }
	// The visual name followed by " change" or " reset", and the group names when the parameter
	// has several groups (groups, when not empty, else the one group).
	CString makeUndoLabel(const char* action, std::int32_t group, const CArray<std::int32_t>* groups);

	CTarget<CAudioInterfaceClient*> interfaceClient;

private:
	struct CRow
	{
		const double* values = nullptr;
		const CAudioParamData* items = nullptr;
	};

	std::int32_t effectiveGroup(std::int32_t group) const;
	// The stored row of the element when the group holds it, else its default row.
	CRow findRow(std::int32_t group, std::int32_t element) const;
	CRow findDefaultRow(std::int32_t element) const;
	std::int32_t valueCount() const;
	const CAudioParamConverter* converter(std::int32_t valueIndex) const;
	double clampToRange(std::int32_t valueIndex, double value) const;
	// A write's group and elements lie where a value block may reach.
	bool isWritable(std::int32_t group, std::int32_t firstElement, std::int32_t count) const;
	// values: count × values per element, not yet clamped; item values index the storage's set.
	void applyValues(std::int32_t group, std::int32_t firstElement, std::int32_t count, const double* values,
		bool isReplacing, bool echo);
	// The same with item values indexing items.
	void applyValuesFrom(std::int32_t group, std::int32_t firstElement, std::int32_t count, const double* values,
		bool isReplacing, bool echo, const CAudioParamData* items);
	void fillRow(CBuffer<double>& row, std::int32_t group, std::int32_t element) const;
	void processPendingMessages();
	void raiseParamChange(std::int32_t group, std::int32_t first, std::int32_t count, bool isReplacing);
	void dropDescription();

	std::int32_t listenerId = -1;
	bool isChanged = false;
	CAudioParamInfo* description = nullptr;
	CAudioParamStorage storage;
	std::int32_t undoId = -1;
};

} // namespace zem

#pragma once

#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringList.h"

#include <cstdint>

namespace zem {

class CAudioParamConverter;
class CErrorChain;
class CInputStream;
class COutputStream;

// What the system knows about a parameter: element format, converters and ranges per
// component, state names, switch values and default values. Complete after its definition's
// init and not changed afterwards, so every thread may read it without a lock.
class CAudioParamInfo
{
public:
	// Steps of the definition's init.
	[[nodiscard]] CErrorChain* parseStateNames(const CString& text);
	// Resolves converterNames from the shared object into converters.
	[[nodiscard]] CErrorChain* parseConverterNames();
	[[nodiscard]] CErrorChain* parseMinMaxValues(const CString& minText, const CString& maxText);

	// The description data set of the editor exchange.
	[[nodiscard]] CErrorChain* save(COutputStream& stream) const;
	[[nodiscard]] CErrorChain* load(CInputStream& stream);

	// The first switch value when text equals the first switch name.
	bool findSwitchValue(const CString& text, double& value) const;
	// As findSwitchValue, the value clamped into the component's range, and ok set on a match.
	bool findSwitchValueInRange(const CString& text, std::int32_t element, double& value, bool* ok) const;
	// The first switch name when value lies within half a percent (or 0.005) of the first switch value.
	bool findSwitchName(double value, CString& text) const;

	std::int32_t elementSize = 1;
	std::int32_t dataType = 0;
	bool isSingleGroup = false;
	bool isSingleElement = false;
	bool isGlobal = false;
	bool isStorable = false;
	bool isPersistent = false;
	CString visualName;
	CString name;
	CString paramRegistry;
	CStringList converterNames;
	// Objects of the shared tree, not owned.
	CArray<CAudioParamConverter*> converters;
	CArray<double> maxValues;
	CArray<double> minValues;
	CStringList stateNames;
	CStringList stateShortNames;
	CArray<double> switchValues;
	CStringList switchNames;
	CAudioParamStorage defValues;

private:
	void addStateName(const CString& entry, char32_t separator, bool trimShortName);
	[[nodiscard]] CErrorChain* parseStateNamesFromAppData(const CString& text);
	// The states of a preset list record; the names read before a failure stay.
	[[nodiscard]] CErrorChain* addStateNamesFromList(const CBuffer<std::uint8_t>& data);
	[[nodiscard]] CErrorChain* parseLimits(const CString& text, bool isMax);
};

// Loads a description into info, creating it when null; on failure info is destroyed and null.
[[nodiscard]] CErrorChain* loadAudioParamInfo(CAudioParamInfo*& info, CInputStream& stream);

} // namespace zem

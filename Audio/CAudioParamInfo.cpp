/*
 * Fills a parameter description, looks up its switch values and converts it to and from a stream.
 * A description is filled either by the parse steps, called in order by its definition, or by
 * load; both resolve the converters by name in the shared object. In save and load a failed step
 * leaves its error in a local variable, and the steps after it are skipped until it is returned.
 * The two must keep the same field order, since the stream holds no field tags.
 */
#include "Audio/CAudioParamInfo.h"

#include "Audio/CAudioPresetBank.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"
#include "Core/CTypeCode.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamInfo");

namespace {

// load refuses any other number, so a change to the layout that save writes needs a new one.
constexpr std::int32_t kInfoVersion = 1;
// Applied when state names are parsed; load takes short names at the length they were stored.
constexpr std::int32_t kShortNameLength = 7;
// String and raw values are item indices: any index is inside this range.
constexpr double kMaxItemIndex = 8388608.0;

CErrorChain* writeInt(COutputStream& stream, std::int32_t value)
{
	return stream.write(&value, 4);
}

CErrorChain* writeDouble(COutputStream& stream, double value)
{
	return stream.write(&value, 8);
}

CErrorChain* readInt(CInputStream& stream, std::int32_t& value)
{
	return stream.read(&value, 4);
}

// A flag takes four bytes and any nonzero word is true. The value is assigned even when the read
// fails, so the error must be checked before the flag is used.
CErrorChain* readBool(CInputStream& stream, bool& value)
{
	std::int32_t word = 0;
	CErrorChain* error = stream.read(&word, 4);
	value = word != 0;
	return error;
}

} // namespace

// Rebuilds the pointer list from converterNames. After a failure, the converters found before the
// bad name stay in the list.
CErrorChain* CAudioParamInfo::parseConverterNames()
{
	converters.clear();
	CObject* shared = CObject::sharedObject();
	for (const CString* converterName : converterNames)
	{
		CObject* found = shared != nullptr && !converterName->isEmpty() ? shared->findObject(*converterName) : nullptr;
		// A missing shared object, an empty name, an unknown name and an object of another class
		// all give null here and end in the same error.
		auto* converter = dynamic_cast<CAudioParamConverter*>(found);
		if (converter == nullptr)
			return ZEM_ERROR(nullptr,
				"@zemstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter '%1' not found.",
				*converterName);
		converters.add(converter);
	}
	// Extra converters are accepted; too few would leave a component without one.
	if (converters.count() < elementSize)
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters defined %1 (should "
			"be %2).",
			CString::fromInt(converters.count()), CString::fromInt(elementSize));
	return nullptr;
}

CErrorChain* CAudioParamInfo::parseMinMaxValues(const CString& minText, const CString& maxText)
{
	minValues.clear();
	maxValues.clear();
	if (dataType != kParamDataReal)
	{
		// Both texts are ignored for string and raw parameters.
		for (std::int32_t i = 0; i < elementSize; ++i)
		{
			minValues.add(0.0);
			maxValues.add(kMaxItemIndex);
		}
		return nullptr;
	}
	// Minimums come first because the maximum pass compares each value with the minimum of the
	// same component.
	if (CErrorChain* error = parseLimits(minText, false))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(parseLimits(maxText, true));
}

// Reads one blank-separated limit per component. Pieces beyond elementSize are ignored: with two
// components, "0 20 50" uses 0 and 20.
CErrorChain* CAudioParamInfo::parseLimits(const CString& text, bool isMax)
{
	CStringList pieces;
	text.split(pieces, U' ', true, true);
	if (pieces.count() < elementSize)
		return isMax ? ZEM_ERROR(nullptr,
						   "@zemstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values defined "
						   "%1 (should be %2).",
						   CString::fromInt(pieces.count()), CString::fromInt(elementSize))
					 : ZEM_ERROR(nullptr,
						   "@zemstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values defined "
						   "%1 (should be %2).",
						   CString::fromInt(pieces.count()), CString::fromInt(elementSize));
	for (std::int32_t i = 0; i < elementSize; ++i)
	{
		const CAudioParamConverter* converter = i < converters.count() ? converters[i] : nullptr;
		// A component without a converter gets 0 for both limits, so the maximum pass rejects it
		// for its zero difference.
		const double value = converter != nullptr ? converter->parseTextValue(*this, i, *pieces[i], nullptr) : 0.0;
		(isMax ? maxValues : minValues).add(value);
		// The range checks need both limits, which are known only in the second pass.
		if (!isMax)
			continue;
		if (maxValues[i] - minValues[i] == 0.0)
			return ZEM_ERROR(nullptr,
				"@zemstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values difference detected in "
				"element %1.",
				CString::fromInt(i));
		// Logarithmic mappings of a range touching 0 give NaN positions.
		if (converter != nullptr && converter->needsPositiveRange() && !(minValues[i] > 0.0 && maxValues[i] > 0.0))
			return ZEM_ERROR(nullptr,
				"@zemstr_CAudioParamInfo_parseMinMaxValues_NotPositive Non-positive default min-max value of a "
				"logarithmic converter detected in element %1.",
				CString::fromInt(i));
	}
	return nullptr;
}

// One state from an entry: "Name" or "Name<separator>Short"; empty pieces are dropped.
void CAudioParamInfo::addStateName(const CString& entry, char32_t separator, bool emptyWithoutPieces)
{
	CStringList pieces;
	entry.split(pieces, separator, true, true);
	// An entry without pieces still adds a state, so the states after it keep their indices. A
	// preset gets an empty name here; an attribute entry such as "|" keeps its own text.
	if (pieces.isEmpty())
	{
		stateNames.add(emptyWithoutPieces ? CString() : entry);
		stateShortNames.addNew();
		return;
	}
	const CString stateName = pieces[0]->trimmed();
	// Without a second piece the name itself is shortened: "Lowpass 12|LP12" gives "LP12", while
	// "Lowpass 12" alone gives "Lowpass".
	const CString shortName = pieces.count() >= 2 ? pieces[1]->trimmed() : stateName;
	stateNames.add(stateName);
	stateShortNames.add(shortName.substring(0, kShortNameLength));
}

CErrorChain* CAudioParamInfo::parseStateNames(const CString& text)
{
	stateNames.clear();
	stateShortNames.clear();
	// No text means a parameter without named states, which is not an error.
	if (text.isEmpty())
		return nullptr;
	if (text.charAt(0) == U'@')
		return ZEM_PASS_UP(parseStateNamesFromAppData(text));
	CStringList entries;
	text.split(entries, U';', true, true);
	for (const CString* entry : entries)
		addStateName(*entry, U'|', false);
	return nullptr;
}

// "@key" names a preset list of this product's application data, "@/key" one shared by all
// of the maker's products: each preset of its first bank is one state. A stored list that does
// not decode reads as a missing one: the embedded default.
CErrorChain* CAudioParamInfo::parseStateNamesFromAppData(const CString& text)
{
	// "@/modes" reads key "modes" from the global store, "@modes" reads the same key from the
	// local one.
	const bool isGlobal = text.length() >= 2 && text.charAt(1) == U'/';
	CAppData* store = isGlobal ? CAppData::getGlobalScope() : CAppData::getLocalScope();
	const CString prefix(isGlobal ? CAppData::kGlobalKeyPrefix : CAppData::kLocalKeyPrefix);
	CBuffer<std::uint8_t> data;
	const CString key = text.substring(isGlobal ? 2 : 1);
	// Without a store only the embedded default can be read.
	if (store != nullptr)
		store->readData(key, data, typeCode("alst"), false);
	else
		CAppData::readEmbeddedDefault(prefix, key, data, typeCode("alst"));
	// Success is judged by the size of the data, whichever source was asked.
	if (data.size() == 0)
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioParamInfo_parseStateNames_NoData No state names data available in '%1'.", text);
	CErrorChain* error = addStateNamesFromList(data);
	// Success returns here, and so does a failure without a store: the data was then already the
	// embedded default, and there is nothing left to fall back on.
	if (error == nullptr || store == nullptr)
		return ZEM_PASS_UP(error);
	store->reportDamaged(key, error);
	// Names added before the failure must go, or they would stand in front of the default's names
	// and shift every state index.
	stateNames.clear();
	stateShortNames.clear();
	if (!CAppData::readEmbeddedDefault(prefix, key, data, typeCode("alst")))
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioParamInfo_parseStateNames_NoData No state names data available in '%1'.", text);
	return ZEM_PASS_UP(addStateNamesFromList(data));
}

CErrorChain* CAudioParamInfo::addStateNamesFromList(const CBuffer<std::uint8_t>& data)
{
	CMemoryReader reader(data.data(), data.size());
	std::int32_t bankCount = 0;
	if (CErrorChain* error = readInt(reader, bankCount))
		return ZEM_PASS_UP(error);
	// A list without banks leaves the state names empty and is no error.
	if (bankCount == 0)
		return nullptr;
	CAudioPresetBank bank;
	if (CErrorChain* error = bank.load(reader))
		return ZEM_PASS_UP(error);
	for (const CAudioPreset* preset : bank.presets)
	{
		// Text up to the colon is not part of the state name: a preset called "A:Low;Lo" gives the
		// state "Low" with the short name "Lo".
		const std::int32_t colon = preset->name.find(":");
		addStateName(colon >= 0 ? preset->name.substring(colon + 1) : preset->name, U';', true);
	}
	return nullptr;
}

// Only the first value and the first name take part; further pairs are merely kept and stored.
// Without a match, value stays untouched.
bool CAudioParamInfo::findSwitchValue(const CString& text, double& value) const
{
	if (switchValues.isEmpty() || switchNames.isEmpty() || !text.equals(*switchNames[0]))
		return false;
	value = switchValues[0];
	return true;
}

// Without a match neither value nor ok is touched, so a caller can go on and parse the text in
// another way.
bool CAudioParamInfo::findSwitchValueInRange(const CString& text, std::int32_t element, double& value, bool* ok) const
{
	if (!findSwitchValue(text, value))
		return false;
	value = CAudioParamConverter::clampToRange(*this, element, value);
	CAudioParamConverter::setOk(ok, true);
	return true;
}

bool CAudioParamInfo::findSwitchName(double value, CString& text) const
{
	if (switchValues.isEmpty())
		return false;
	const double first = switchValues[0];
	const double distance = std::fabs(value - first);
	// For a first value of 1000 the distance must be below 5, so 1004 matches and 1006 does not.
	// For first values of 1 or less, negative ones included, the fixed 0.005 decides. The negated
	// test also makes a NaN value a mismatch.
	if (!(first * 0.005 > distance || distance < 0.005))
		return false;
	text = switchNames.isEmpty() ? CString() : *switchNames[0];
	return true;
}

CErrorChain* CAudioParamInfo::save(COutputStream& stream) const
{
	// Flags are written as 32-bit words, the size that readBool expects.
	const std::int32_t flags[4] = {kInfoVersion, isGlobal ? 1 : 0, isStorable ? 1 : 0, isPersistent ? 1 : 0};
	CErrorChain* error = stream.write(flags, sizeof(flags));
	for (const CString* text : {&visualName, &name, &paramRegistry})
		if (error == nullptr)
			error = stream.writeString(*text);
	const std::int32_t format[4] = {elementSize, dataType, isSingleGroup ? 1 : 0, isSingleElement ? 1 : 0};
	if (error == nullptr)
		error = stream.write(format, sizeof(format));
	// Gaps in the lists are written as an empty name or 0, so the stream holds exactly elementSize
	// records, the number load reads back.
	for (std::int32_t i = 0; i < elementSize && error == nullptr; ++i)
	{
		error = stream.writeString(i < converterNames.count() ? *converterNames[i] : CString());
		if (error == nullptr)
			error = writeDouble(stream, i < minValues.count() ? minValues[i] : 0.0);
		if (error == nullptr)
			error = writeDouble(stream, i < maxValues.count() ? maxValues[i] : 0.0);
	}
	if (error == nullptr)
		error = writeInt(stream, stateNames.count());
	for (std::int32_t i = 0; i < stateNames.count() && error == nullptr; ++i)
	{
		error = stream.writeString(*stateNames[i]);
		// A state without a short name gets an empty one, because load reads the texts in pairs.
		if (error == nullptr)
			error = stream.writeString(i < stateShortNames.count() ? *stateShortNames[i] : CString());
	}
	if (error == nullptr)
		error = writeInt(stream, switchValues.count());
	for (std::int32_t i = 0; i < switchValues.count() && error == nullptr; ++i)
	{
		error = writeDouble(stream, switchValues[i]);
		if (error == nullptr)
			error = stream.writeString(i < switchNames.count() ? *switchNames[i] : CString());
	}
	if (error == nullptr)
		error = defValues.save(stream, -1);
	return ZEM_PASS_UP(error);
}

// Overwrites the fields in place, so a failure after the version check can leave a mix of old and
// new values; such an object must not be used further.
CErrorChain* CAudioParamInfo::load(CInputStream& stream)
{
	std::int32_t version = 0;
	if (CErrorChain* error = readInt(stream, version))
		return ZEM_PASS_UP(error);
	if (version != kInfoVersion)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
			CString::fromInt(version));
	CErrorChain* error = readBool(stream, isGlobal);
	if (error == nullptr)
		error = readBool(stream, isStorable);
	if (error == nullptr)
		error = readBool(stream, isPersistent);
	for (CString* text : {&visualName, &name, &paramRegistry})
		if (error == nullptr)
			error = stream.readString(*text);
	if (error == nullptr)
		error = readInt(stream, elementSize);
	if (error == nullptr)
		error = readInt(stream, dataType);
	if (error == nullptr)
		error = readBool(stream, isSingleGroup);
	if (error == nullptr)
		error = readBool(stream, isSingleElement);
	if (error != nullptr)
		return ZEM_PASS_UP(error);
	// Checked before the element size drives the loop below and the format of the default values.
	// A raw parameter with two components is refused, as in the definition.
	if (elementSize < 1 || elementSize > CAudioParamStorage::kMaxElementSize || dataType < kParamDataReal
		|| dataType > kParamDataRaw || (dataType != kParamDataReal && elementSize != 1))
		return ZEM_ERROR(nullptr, "@zemstr_CAudioParamInfo_load_BadFormat Invalid element format (esize=%1, dtype=%2).",
			CString::fromInt(elementSize), CString::fromInt(dataType));
	converterNames.clear();
	minValues.clear();
	maxValues.clear();
	for (std::int32_t i = 0; i < elementSize && error == nullptr; ++i)
	{
		// Minimum and maximum are read in one go, matching the two 8-byte writes in save.
		double limits[2] = {0.0, 0.0};
		error = stream.readString(*converterNames.addNew());
		if (error == nullptr)
			error = stream.read(limits, sizeof(limits));
		minValues.add(limits[0]);
		maxValues.add(limits[1]);
	}
	// The stream carries converter names only, so loading fails when the shared object lacks one
	// of them.
	if (error == nullptr)
		error = parseConverterNames();
	std::int32_t count = 0;
	stateNames.clear();
	stateShortNames.clear();
	if (error == nullptr)
		error = readInt(stream, count);
	for (std::int32_t i = 0; i < count && error == nullptr; ++i)
	{
		error = stream.readString(*stateNames.addNew());
		if (error == nullptr)
			error = stream.readString(*stateShortNames.addNew());
	}
	switchValues.clear();
	switchNames.clear();
	if (error == nullptr)
		error = readInt(stream, count);
	for (std::int32_t i = 0; i < count && error == nullptr; ++i)
	{
		error = stream.read(switchValues.add(), 8);
		if (error == nullptr)
			error = stream.readString(*switchNames.addNew());
	}
	if (error != nullptr)
		return ZEM_PASS_UP(error);
	// The storage takes over the format just read before it loads its own values.
	defValues.reset(elementSize, dataType, isSingleGroup, isSingleElement);
	if (CErrorChain* storageError = defValues.load(stream))
		return ZEM_PASS_UP(storageError);
	defValues.updateDefaults();
	return nullptr;
}

// An object passed in is destroyed on failure too, so it must come from zemNew, and the caller
// must keep no other pointer to it.
CErrorChain* loadAudioParamInfo(CAudioParamInfo*& info, CInputStream& stream)
{
	if (info == nullptr)
		info = zemNew<CAudioParamInfo>();
	CErrorChain* error = info->load(stream);
	if (error != nullptr)
	{
		zemDelete(info);
		info = nullptr;
	}
	return ZEM_PASS_UP(error);
}

} // namespace zem

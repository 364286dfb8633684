#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/CAttrValue.h"
#include "Core/CNumberRounding.h"

namespace zem {

namespace {

constexpr std::int32_t kShortNameLength = 7;

// The index of the first name equal to text (already lower-cased), ignoring case; -1 for none.
std::int32_t findName(const CStringList& names, const CString& text)
{
	for (std::int32_t i = 0; i < names.count(); ++i)
		if (CString::compare(names[i]->toLower(), text) == 0)
			return i;
	return -1;
}

CString reserveText(std::int32_t style)
{
	return CString(style == CAudioParamConverter::kStyleShort ? "Rsv" : "Reserve");
}

} // namespace

CErrorChain* CAudioParamConverterEnum::attrIsBoolean(CAttrValue& value)
{
	m_isBoolean = value.getBool();
	return nullptr;
}

CErrorChain* CAudioParamConverterEnum::attrStateNames(CAttrValue& value)
{
	m_stateNames.clear();
	m_stateShortNames.clear();
	CStringList pieces;
	value.getString().split(pieces, U';', true, true);
	for (const CString* piece : pieces)
	{
		CStringList parts;
		piece->split(parts, U'|', true, true);
		const bool hasShort = parts.count() >= 2;
		m_stateNames.add(hasShort ? *parts[0] : *piece);
		m_stateShortNames.add((hasShort ? *parts[1] : *piece).substring(0, kShortNameLength));
	}
	return nullptr;
}

bool CAudioParamConverterEnum::matchState(
	const CAudioParamInfo& info, const CString& text, double base, double& value) const
{
	const CString t = text.trimmed().toLower();
	if (m_isBoolean)
	{
		if (t.equals("false") || t.equals("0") || t.equals("true") || t.equals("1"))
		{
			value = t.equals("true") || t.equals("1") ? 1.0 : 0.0;
			return true;
		}
	}
	std::int32_t index = findName(m_stateNames, t);
	if (index < 0)
		index = findName(info.stateNames, t);
	if (index < 0)
	{
		const CString head = t.substring(0, kShortNameLength);
		index = findName(m_stateShortNames, head);
		if (index < 0)
			index = findName(info.stateShortNames, head);
	}
	if (index < 0)
		return false;
	value = base + index;
	return true;
}

double CAudioParamConverterEnum::parseWith(
	const CAudioParamInfo& info, const CString& text, std::int32_t base, bool* ok) const
{
	bool isInteger = false;
	const std::int32_t number = text.toInt(base, &isInteger);
	double value = number;
	const bool parsed = isInteger || matchState(info, text, base, value);
	setOk(ok, parsed);
	return parsed ? value : base;
}

double CAudioParamConverterEnum::textToValue(
	const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const
{
	return clampToRange(info, element, parseWith(info, text, roundToInt32(minOf(info, element)), ok));
}

double CAudioParamConverterEnum::parseTextValue(const CAudioParamInfo& info, std::int32_t, const CString& text, bool* ok) const
{
	return parseWith(info, text, 0, ok);
}

CString CAudioParamConverterEnum::stateText(
	const CStringList& names, const CStringList& shortNames, std::int32_t index, std::int32_t style)
{
	if (style != kStyleShort && style != kStyleAlternate)
		return *names[index];
	const CString& shortName = index < shortNames.count() ? *shortNames[index] : *names[index];
	return style == kStyleAlternate ? shortName : shortName.substring(0, 3);
}

CString CAudioParamConverterEnum::valueToText(
	const CAudioParamInfo& info, std::int32_t element, const CAudioParamData*, std::int32_t style, double value) const
{
	const std::int64_t n = roundToInt64(value);
	if (m_stateNames.isEmpty() && info.stateNames.isEmpty())
		return CString::fromInt64(n);
	const std::int64_t i = n - roundToInt32(minOf(info, element));
	if (i < 0)
		return reserveText(style);
	if (i < m_stateNames.count())
		return stateText(m_stateNames, m_stateShortNames, static_cast<std::int32_t>(i), style);
	if (i < info.stateNames.count())
		return stateText(info.stateNames, info.stateShortNames, static_cast<std::int32_t>(i), style);
	return reserveText(style);
}

} // namespace zem

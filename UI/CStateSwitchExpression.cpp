// The condition language of the state switch's "if" attribute: parsed once when a state is
// registered, evaluated on every update.
#include "UI/CStateSwitch.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "UI/CUIParam.h"

#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("UI/CStateSwitch");

namespace {

const char* const kCondGroupsEmpty =
	"@zemstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be empty: '%1'";
const char* const kCondsEmpty = "@zemstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: '%1'";
const char* const kNoDefBridge = "@zemstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not set.";
const char* const kBadSyntax = "@zemstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.";
const char* const kValuesEmpty = "@zemstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'";
const char* const kNotNotAllowed =
	"@zemstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only allowed before the list of values: '%1'";
const char* const kInvalidValue = "@zemstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'";

bool startsWithNot(const CString& text)
{
	return text.length() > 0 && text.charAt(0) == U'!';
}

bool endsWithNot(const CString& text)
{
	return text.length() > 0 && text.charAt(text.length() - 1) == U'!';
}

} // namespace

// Splits at "|" first and at "&" within each piece, so "&" binds tighter: "a=1&b=2|c=3" gives one
// group of two conditions and one group of one. Empty pieces are dropped, so "a=1|" is still a
// single group.
CErrorChain* CStateSwitch::buildExpression(const CString& text, CState& state)
{
	CStringList groupTexts;
	text.split(groupTexts, U'|', true, true);
	if (groupTexts.count() == 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kCondGroupsEmpty, text);
	for (const CString* groupText : groupTexts)
	{
		CConditionGroup* group = state.conditionGroups.addNew();
		CStringList conditionTexts;
		groupText->split(conditionTexts, U'&', true, true);
		if (conditionTexts.count() == 0)
			return ZEM_ERROR_OBJ(nullptr, getFullName(), kCondsEmpty, *groupText);
		for (const CString* conditionText : conditionTexts)
			if (CErrorChain* error = buildCondition(*conditionText, *group->conditions.addNew()))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

// Works inwards from both sides of the "=". "ui.b[2]!=1 3" splits into "ui.b[2]!" and "1 3"; the
// left side gives the negation, offset 2 and bridge "ui.b", the right side the values 1 and 3.
CErrorChain* CStateSwitch::buildCondition(const CString& text, CCondition& condition)
{
	CStringList sides;
	text.split(sides, U'=', true, true);
	CString left;
	CString right;
	if (sides.count() == 2)
	{
		left = sides[0]->trimmed();
		right = sides[1]->trimmed();
	}
	else if (sides.count() == 1)
	{
		// No bridge written ("1", "=1"): the switch's own.
		if (defaultBridge.isEmpty())
			return ZEM_ERROR_OBJ(nullptr, getFullName(), kNoDefBridge);
		left = defaultBridge;
		right = sides[0]->trimmed();
	}
	else
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kBadSyntax);

	// Checked before the brackets, because the cut at "[" drops all that follows and would lose
	// the "!".
	if (endsWithNot(left))
	{
		condition.isNegated = true;
		left = left.substring(0, left.length() - 1).trimmed();
	}
	const int open = left.find("[");
	// Without a closing bracket the offset stays 0 and the text remains part of the bridge name.
	const int close = open >= 0 ? left.find("]", open + 1) : -1;
	if (close >= 0)
	{
		condition.elementOffset = left.substring(open + 1, close - open - 1).toInt(0);
		left = left.substring(0, open).trimmed();
	}
	// A "!" on both sides negates once.
	if (startsWithNot(right))
	{
		condition.isNegated = true;
		right = right.substring(1).trimmed();
	}
	condition.bridgeName = left;

	CStringList valueTexts;
	right.split(valueTexts, U' ', true, true);
	if (valueTexts.count() == 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kValuesEmpty, text);
	for (const CString* valueText : valueTexts)
	{
		// Negation applies to the whole list, so "1 !2" is refused.
		if (startsWithNot(*valueText))
			return ZEM_ERROR_OBJ(nullptr, getFullName(), kNotNotAllowed, right);
		bool isNumber = false;
		condition.values.add(valueText->toInt(0, &isNumber));
		if (!isNumber)
			return ZEM_ERROR_OBJ(nullptr, getFullName(), kInvalidValue, *valueText);
	}
	// Comes last, so a condition with a syntax error creates no parameter.
	return ZEM_PASS_UP_OBJ(findOrCreateUIParam(condition.bridgeName), getFullName());
}

// True at the first group whose conditions all hold; a group is left at its first failing
// condition. A state without groups gives false.
bool CStateSwitch::evaluateCondition(const CState& state)
{
	for (const CConditionGroup* group : state.conditionGroups)
	{
		bool isHolding = true;
		for (const CCondition* condition : group->conditions)
			if (!holds(*condition))
			{
				isHolding = false;
				break;
			}
		if (isHolding)
			return true;
	}
	return false;
}

// A condition whose bridge has no UI parameter is skipped: it holds, with a line in the log.
bool CStateSwitch::holds(const CCondition& condition)
{
	// Entries are filed under full bridge names, so a condition finds its parameter only by that
	// spelling.
	CUIParam* const* found = uiParamsByBridge.findValue(condition.bridgeName);
	if (found == nullptr)
	{
		logMissingUIParam(condition.bridgeName);
		return true;
	}
	// Conditions compare integers, so the parameter value is rounded first: 0.99 matches a listed
	// 1.
	const std::int32_t value = roundToInt32((*found)->getValue(condition.elementOffset, -1)[0]);
	bool isListed = false;
	for (const std::int32_t listed : condition.values)
		isListed = isListed || listed == value;
	// With "1 2" listed, a value of 2 makes the plain condition true and the negated one false; a
	// value of 3 does the reverse.
	return isListed != condition.isNegated;
}

void CStateSwitch::logMissingUIParam(const CString& bridgeName) const
{
	// A longer line is cut to fit, and snprintf still ends it with a null.
	char line[1024];
	std::snprintf(line, sizeof line, "No UIParam for %s", bridgeName.toNarrow().c_str());
	writeLogNamed(line, getFullName());
}

} // namespace zem

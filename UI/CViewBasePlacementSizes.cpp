// The grammar of a view's alignment, border, placement and size attributes.
#include "UI/CViewBasePlacement.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CLogWriter.h"
#include "Core/CStringList.h"
#include "Core/CSystem.h"
#include "UI/CViewArea.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("UI/CViewBasePlacement");

namespace {

// The order matters: attrPlacement hands the view area a word's index plus one, so "inline" gives
// 1, "match" gives 9 and "scroller-p" gives 12. A word moved or inserted here shifts the codes of
// the words after it, which must agree with the constants of CViewArea.
constexpr const char* kPlacements[] = {"inline", "full", "top", "bottom", "left", "right", "overlay",
	"window-overlay", "match", "scroller-h", "scroller-v", "scroller-p"};

bool endsWithPercent(const CString& text)
{
	return matchWildcardWN(text, "*%", 0);
}

// The text without its last character as a percentage: a fraction, 0 when no number.
double parsePercent(const CString& text)
{
	// "25%" loses its last character and becomes 25 * 0.01 = 0.25. The text must hold at least one
	// character, which callers ensure by matching the percent sign first.
	return text.substring(0, text.length() - 1).toDouble(nullptr, 0.0) * 0.01;
}

// Text without a number reads as 0 and raises no error.
double parseNumber(const CString& text)
{
	return text.toDouble(nullptr, 0.0);
}

// Exponents and units fail this test, so parseBorder rejects "1e3" and "5px". A leading plus is
// stripped before the test.
bool isBorderNumberCharacter(char32_t c)
{
	return (c >= U'0' && c <= U'9') || c == U'-' || c == U'.';
}

} // namespace

// ---- Alignment and inline flow ----

CErrorChain* CViewBasePlacement::setAlignmentFrom(CAttrValue& value, void (CViewArea::*setter)(int), const char* error)
{
	const CString& text = value.getString();
	// 2 lies outside the codes -1, 0 and 1 and marks a word that matched nothing. Both axes share
	// this word list, so "top" gives -1 for a horizontal alignment just as "left" does.
	int aligned = 2;
	if (text.equals("left") || text.equals("top"))
		aligned = -1;
	else if (text.equals("center"))
		aligned = 0;
	else if (text.equals("right") || text.equals("bottom"))
		aligned = 1;
	// The word is checked before the view area, so a bad word is reported even when there is no
	// area to receive it.
	if (aligned == 2)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), error, text);
	if (m_viewArea != nullptr)
		(m_viewArea->*setter)(aligned);
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrAlignmentH(CAttrValue& value)
{
	return setAlignmentFrom(value, &CViewArea::setAlignmentH,
		"@zemstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.");
}

CErrorChain* CViewBasePlacement::attrAlignmentV(CAttrValue& value)
{
	return setAlignmentFrom(value, &CViewArea::setAlignmentV,
		"@zemstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.");
}

CErrorChain* CViewBasePlacement::attrInlineAlignmentH(CAttrValue& value)
{
	return setAlignmentFrom(value, &CViewArea::setInlineAlignmentH,
		"@zemstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'.");
}

CErrorChain* CViewBasePlacement::attrInlineAlignmentV(CAttrValue& value)
{
	return setAlignmentFrom(value, &CViewArea::setInlineAlignmentV,
		"@zemstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'.");
}

CErrorChain* CViewBasePlacement::attrIsInlineVertical(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	if (m_viewArea != nullptr)
		m_viewArea->setInlineVertical(value.getBool());
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrIsNewInlineRow(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	if (m_viewArea != nullptr)
		m_viewArea->setNewInlineRow(value.getBool());
	return nullptr;
}

// ---- Borders ----

void CViewBasePlacement::logInvalidBorder(const CString& text) const
{
	// snprintf cuts a long text to fit the buffer, terminator included.
	char message[1024];
	std::snprintf(message, sizeof message, "Invalid border syntax: '%s' (2)", text.toNarrow().c_str());
	writeLogNamed(message, getFullName());
}

// Reads blank-separated tokens from left to right, each made of optional side letters, an optional
// "*" and a number. "5 t10" sets all sides to 5 and then the top to 10; "5 *t2" adds instead and
// leaves the top at 7. Letters work in either case and combine, so "lr5" sets left and right. A
// token without a number changes nothing, and empty text leaves all sides 0.
void CViewBasePlacement::parseBorder(const CString& text, double& left, double& top, double& right, double& bottom,
	bool roundToWhole, bool applyVisualScale) const
{
	left = top = right = bottom = 0.0;
	CStringList tokens;
	text.split(tokens, U' ', true, true);
	// The order left, top, right, bottom must match the side indexes 0 to 3 that the letters are
	// mapped to below.
	double* const sides[4] = {&left, &top, &right, &bottom};
	for (const CString* token : tokens)
	{
		bool selected[4] = {false, false, false, false};
		bool adds = false;
		for (int i = 0; i < token->length(); ++i)
		{
			const char32_t c = token->charAt(i);
			const char32_t lower = c >= U'A' && c <= U'Z' ? c + 32 : c;
			const int side = lower == U'l' ? 0 : lower == U't' ? 1 : lower == U'r' ? 2 : lower == U'b' ? 3 : -1;
			if (c == U'*')
				adds = true;
			else if (side >= 0)
				selected[side] = true;
			else
			{
				// The number ends the token.
				CString number = token->substring(i, token->length() - i);
				// The character test below has no plus, so one leading plus is dropped here and
				// "+3" reads as 3.
				if (number.charAt(0) == U'+')
					number = number.substring(1, number.length() - 1);
				for (int k = 0; k < number.length(); ++k)
					if (!isBorderNumberCharacter(number.charAt(k)))
					{
						// Parsing stops here, but sides set by earlier tokens keep their values:
						// "5 tx" logs the text and leaves all four sides at 5. The caller gets no
						// error and still stores those sides.
						logInvalidBorder(text);
						return;
					}
				double value = number.toDouble(nullptr, 0.0);
				// Scaling comes before rounding, and both come before adding. With a scale of 1.5
				// and rounding on, "3 *3" turns each 3 into 4.5 and then 5, giving 10 rather than
				// 9.
				if (applyVisualScale)
					value *= visualScale();
				if (roundToWhole)
					value = roundHalfAway(value);
				// A number without side letters applies to all four sides.
				const bool any = selected[0] || selected[1] || selected[2] || selected[3];
				for (int s = 0; s < 4; ++s)
					if (selected[s] || !any)
						*sides[s] = adds ? *sides[s] + value : value;
				break;
			}
		}
	}
}

// Inner borders are stored as written, without visual scale or rounding.
CErrorChain* CViewBasePlacement::attrInnerBorder(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	double l = 0.0, t = 0.0, r = 0.0, b = 0.0;
	parseBorder(value.getString(), l, t, r, b, false, false);
	m_viewArea->setInnerBorderLeft(l);
	m_viewArea->setInnerBorderTop(t);
	m_viewArea->setInnerBorderRight(r);
	m_viewArea->setInnerBorderBottom(b);
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrOuterBorder(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	double l = 0.0, t = 0.0, r = 0.0, b = 0.0;
	parseBorder(value.getString(), l, t, r, b, true, true);
	m_viewArea->setOuterBorderLeft(l);
	m_viewArea->setOuterBorderTop(t);
	m_viewArea->setOuterBorderRight(r);
	m_viewArea->setOuterBorderBottom(b);
	return nullptr;
}

// The spread is scaled but keeps its fraction, so "5" at a scale of 1.5 stays 7.5.
CErrorChain* CViewBasePlacement::attrSpread(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	double l = 0.0, t = 0.0, r = 0.0, b = 0.0;
	parseBorder(value.getString(), l, t, r, b, false, true);
	m_viewArea->setSpreadLeft(l);
	m_viewArea->setSpreadTop(t);
	m_viewArea->setSpreadRight(r);
	m_viewArea->setSpreadBottom(b);
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrOpaqueBorder(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	const CString& text = value.getString();
	// Empty text switches the opaque border off, while "0" switches it on with four zero sides.
	// The two cases differ in the flag, not in the sizes.
	if (text.isEmpty())
	{
		m_viewArea->setOpaqueBorder(false, 0.0, 0.0, 0.0, 0.0);
		return nullptr;
	}
	double l = 0.0, t = 0.0, r = 0.0, b = 0.0;
	parseBorder(text, l, t, r, b, false, false);
	m_viewArea->setOpaqueBorder(true, l, t, r, b);
	return nullptr;
}

// ---- Placement ----

CErrorChain* CViewBasePlacement::attrPlacement(CAttrValue& value)
{
	// A view without a parent placement ignores the attribute, even when its word is invalid.
	if (m_parentPlacement == nullptr || m_viewArea == nullptr)
		return nullptr;
	const CString& text = value.getString();
	// 0 means no word has matched yet and also ends the search at the first match, which is why
	// the codes start at 1.
	int code = 0;
	for (int i = 0; i < int(std::size(kPlacements)) && code == 0; ++i)
		if (text.equals(kPlacements[i]))
			code = i + 1;
	if (code == 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.", text);
	if (code == CViewArea::PlacementMatch)
	{
		// The path is read at the moment the placement is applied, so placement-match must already
		// be set by then.
		const CString& matchPath = getAttrString("placement-match");
		auto* target = matchPath.isEmpty() ? nullptr : dynamic_cast<CViewBasePlacement*>(findObject(matchPath));
		// The target must be another placement that already has a view area. An empty path, an
		// unknown object or the view itself is an error, and the old placement stays in force.
		if (target == nullptr || target->m_viewArea == nullptr || target == this)
			return ZEM_ERROR_OBJ(nullptr, getFullName(),
				"@zemstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.", matchPath);
		// The area to match is set before the placement code, so the area knows its partner when
		// it switches to matching.
		m_viewArea->setMatchArea(target->m_viewArea);
	}
	m_viewArea->setPlacement(code);
	return nullptr;
}

// ---- Sizes ----

CErrorChain* CViewBasePlacement::leaveInlineFlow(bool horizontal)
{
	// A view that takes its size from its parent's width or height cannot flow inline.
	if (!getAttrString("placement").equals("inline"))
		return nullptr;
	// A width taken from the parent moves the view to "top", a height to "left".
	return ZEM_PASS_UP_OBJ(setAttr(CString("placement"), CString(horizontal ? "top" : "left"), true), getFullName());
}

// Shared by width and height; the flag picks the setter and the error text. A view that matches
// another area ignores its own size, so even bad text passes without an error there.
CErrorChain* CViewBasePlacement::sizeAttr(CAttrValue& value, bool horizontal)
{
	if (m_viewArea == nullptr || m_viewArea->placement() == CViewArea::PlacementMatch)
		return nullptr;
	const CString& text = value.getString();
	const char* badSyntax = horizontal ? "@zemstr_CViewBasePlacement_attrWidth_BadWidth Invalid width syntax '%1'."
									   : "@zemstr_CViewBasePlacement_attrHeight_BadHeight Invalid height syntax '%1'.";
	// The switch below reads the first character, so empty text has to be turned away first.
	if (text.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			horizontal ? "@zemstr_CViewBasePlacement_attrWidth_EmptyWidth Width cannot be empty."
					   : "@zemstr_CViewBasePlacement_attrHeight_EmptyHeight Height cannot be empty.");
	CViewArea& area = *m_viewArea;
	// The first character picks the branch. Words starting with f, c or b must match a keyword,
	// while other text is read as a percentage or a number.
	switch (text.charAt(0))
	{
	case U'f':
		if (!text.equals("full-simple"))
			return ZEM_ERROR_OBJ(nullptr, getFullName(), badSyntax, text);
		// The placement changes before the size is set, and a failure there leaves the size
		// untouched.
		if (CErrorChain* error = leaveInlineFlow(horizontal))
			return error;
		horizontal ? area.setWidthFullSimple() : area.setHeightFullSimple();
		return nullptr;
	case U'c':
	{
		if (text.equals("compact"))
		{
			horizontal ? area.setWidthCompact() : area.setHeightCompact();
			return nullptr;
		}
		if (!matchWildcardWN(text, "compact *%", 0))
			return ZEM_ERROR_OBJ(nullptr, getFullName(), badSyntax, text);
		if (CErrorChain* error = leaveInlineFlow(horizontal))
			return error;
		CStringList pieces;
		text.split(pieces, U' ', true, true);
		// The wildcard also lets through text with extra words, such as "compact a 50%", which
		// splits into three pieces and is refused here.
		if (pieces.count() != 2)
			return ZEM_ERROR_OBJ(nullptr, getFullName(),
				horizontal ? "@zemstr_CViewBasePlacement_attrWidth_BadCompactWidth Invalid compact width syntax '%1'."
						   : "@zemstr_CViewBasePlacement_attrWidth_BadCompactHeight Invalid compact height syntax '%1'.",
				text);
		// "compact 50%" yields the second piece "50%" and so the fraction 0.5.
		const double fraction = parsePercent(*pieces[1]);
		horizontal ? area.setWidthCompactRatio(fraction) : area.setHeightCompactRatio(fraction);
		return nullptr;
	}
	case U'b':
		if (!text.equals("balanced"))
			return ZEM_ERROR_OBJ(nullptr, getFullName(), badSyntax, text);
		horizontal ? area.setWidthBalanced() : area.setHeightBalanced();
		return nullptr;
	default:
		// A percentage is passed on as a fraction without visual scale and, unlike "compact 50%",
		// leaves the placement as it is.
		if (endsWithPercent(text))
		{
			horizontal ? area.setWidthRatio(parsePercent(text)) : area.setHeightRatio(parsePercent(text));
			return nullptr;
		}
		// Plain sizes are multiplied by the visual scale: "100" at a scale of 1.5 gives 150.
		const double size = parseNumber(text) * visualScale();
		horizontal ? area.setWidth(size) : area.setHeight(size);
		return nullptr;
	}
}

CErrorChain* CViewBasePlacement::attrWidth(CAttrValue& value)
{
	return sizeAttr(value, true);
}

CErrorChain* CViewBasePlacement::attrHeight(CAttrValue& value)
{
	return sizeAttr(value, false);
}

// Tries the keywords first, then a percentage, then a scaled number. Unlike sizeAttr it reports no
// bad syntax: text that fits none of these counts as 0.
void CViewBasePlacement::minimumSize(CAttrValue& value, bool horizontal)
{
	const CString& text = value.getString();
	CViewArea& area = *m_viewArea;
	if (text.equals("balanced"))
		horizontal ? area.setMinWidthBalanced() : area.setMinHeightBalanced();
	else if (text.equals("compact"))
		horizontal ? area.setMinWidthCompact() : area.setMinHeightCompact();
	else if (endsWithPercent(text))
		horizontal ? area.setMinWidthRatio(parsePercent(text)) : area.setMinHeightRatio(parsePercent(text));
	else
		horizontal ? area.setMinWidth(parseNumber(text) * visualScale())
				   : area.setMinHeight(parseNumber(text) * visualScale());
}

void CViewBasePlacement::maximumSize(CAttrValue& value, bool horizontal)
{
	const CString& text = value.getString();
	CViewArea& area = *m_viewArea;
	if (endsWithPercent(text))
	{
		// Negative percentages are raised to 0, so "-10%" gives a maximum of 0. Plain numbers
		// below are not limited this way.
		const double fraction = std::max(parsePercent(text), 0.0);
		horizontal ? area.setMaxWidthRatio(fraction) : area.setMaxHeightRatio(fraction);
	}
	else
		horizontal ? area.setMaxWidth(parseNumber(text) * visualScale())
				   : area.setMaxHeight(parseNumber(text) * visualScale());
}

CErrorChain* CViewBasePlacement::attrMinWidth(CAttrValue& value)
{
	minimumSize(value, true);
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrMinHeight(CAttrValue& value)
{
	minimumSize(value, false);
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrMaxWidth(CAttrValue& value)
{
	maximumSize(value, true);
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrMaxHeight(CAttrValue& value)
{
	maximumSize(value, false);
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrCompactWidth(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	const CString& text = value.getString();
	// "auto" makes no call, so the area keeps the compact width it already has.
	if (!text.equals("auto"))
		m_viewArea->setCompactWidth(parseNumber(text) * visualScale());
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrCompactHeight(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	const CString& text = value.getString();
	// As with the width, "auto" leaves the area's present compact height alone.
	if (!text.equals("auto"))
		m_viewArea->setCompactHeight(parseNumber(text) * visualScale());
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrRatioX(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	bool ok = false;
	const double ratio = value.getDouble(&ok);
	// A value that cannot be read as a number falls back to 1.0, while a readable one passes
	// unchanged, zero and negatives included.
	m_viewArea->setRatioX(ok ? ratio : 1.0);
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrRatioY(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	bool ok = false;
	const double ratio = value.getDouble(&ok);
	m_viewArea->setRatioY(ok ? ratio : 1.0);
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrMinRatioX(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	bool ok = false;
	const double ratio = value.getDouble(&ok);
	// The fallback is a tiny positive ratio, not 0, and applies when the value is no number; a
	// readable 0 is passed on as 0.
	m_viewArea->setMinRatioX(ok ? ratio : 0.0001);
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrMinRatioY(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	bool ok = false;
	const double ratio = value.getDouble(&ok);
	m_viewArea->setMinRatioY(ok ? ratio : 0.0001);
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrScrollerWidth(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	// Scroller sizes follow the visual scale like plain widths and heights, but take no
	// percentages or keywords.
	m_viewArea->setScrollerWidth(value.getDouble() * visualScale());
	return nullptr;
}

CErrorChain* CViewBasePlacement::attrScrollerHeight(CAttrValue& value)
{
	if (m_viewArea == nullptr)
		return nullptr;
	m_viewArea->setScrollerHeight(value.getDouble() * visualScale());
	return nullptr;
}

} // namespace zem

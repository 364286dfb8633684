/*
 * Keeps a value in the type it was stored in and fills its other forms in place when they are
 * read. A setter writes its field and calls stored(), which leaves that form as the only valid
 * one. A read of another form goes through convert(), which picks a table cell by stored and
 * requested type and sets the form's flag if the cell succeeds. Copies take the cached forms
 * along, while the queue and handler flags stay with their entry.
 */
#include "Core/CAttrValue.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zem {

namespace {

// Indexed by EType, so the order must follow the enum. The empty type has no valid form, so its
// first read of a form converts.
constexpr std::uint8_t kFormOf[CAttrValue::kTypeCount] = {CAttrValue::kBoolValid, CAttrValue::kDoubleValid,
	CAttrValue::kIntValid, CAttrValue::kStringValid, CAttrValue::kPointerValid, 0};

// Half away from zero; NaN gives 0.
double roundHalfAwayNanZero(double x)
{
	if (std::isnan(x))
		return 0.0;
	// Negative values are mirrored so that halves move away from zero: -2.5 gives -floor(3.0) =
	// -3.
	return x >= 0 ? std::floor(x + 0.5) : -std::floor(0.5 - x);
}

template <typename T>
T saturated(double rounded)
{
	// The upper limit as a double is 2^31 or 2^63, one past the largest value.
	constexpr double kUpper = -static_cast<double>(std::numeric_limits<T>::min());
	if (rounded >= kUpper)
		return std::numeric_limits<T>::max();
	// The lower limit is exact as a double, so a value equal to it may still be cast; only smaller
	// ones are clamped.
	if (rounded < -kUpper)
		return std::numeric_limits<T>::min();
	return static_cast<T>(rounded);
}

// A text with a zero inside would satisfy the C-string parsers with its head alone.
bool hasEmbeddedZero(const CString& text)
{
	if (text.isWide())
	{
		for (int i = 0; i < text.length(); ++i)
			if (text.wideChars()[i] == 0)
				return true;
		return false;
	}
	return std::memchr(text.narrowChars(), 0, static_cast<std::size_t>(text.length())) != nullptr;
}

// True only if the number prints back as the same text, so storing it as an int loses nothing:
// "007" gives 7, which prints as "7", and is refused.
bool isCanonicalInt(const CString& text, std::int32_t& value)
{
	int length = text.length();
	// The longest 32-bit number, "-2147483648", has 11 characters.
	if (length == 0 || length > 11)
		return false;
	char32_t first = text.charAt(0);
	if (first != '-' && (first < '0' || first > '9'))
		return false;
	bool ok = false;
	value = text.toInt(0, &ok);
	return ok && CString::fromInt(value).equals(text);
}

} // namespace

// Row: stored type; column: requested type. Null cells are never asked for.
const CAttrValue::FConvert CAttrValue::convertTable[kTypeCount][kTypeCount] = {
	{nullptr, boolAsDouble, boolAsInt, boolAsString, nullptr, nullptr},
	{doubleAsBool, nullptr, doubleAsInt, doubleAsString, nullptr, nullptr},
	{intAsBool, intAsDouble, nullptr, intAsString, nullptr, nullptr},
	{stringAsBool, stringAsDouble, stringAsInt, nullptr, nullptr, nullptr},
	{pointerAsBool, pointerAsDouble, pointerAsInt, pointerAsString, nullptr, nullptr},
	{emptyAsBool, emptyAsDouble, emptyAsInt, emptyAsString, nullptr, nullptr},
};

CAttrValue::CAttrValue(const CAttrValue& other)
{
	copyFormsFrom(other);
	// The link and the handler are not copied, so the flags that vouch for them must not be
	// either.
	m_flags = static_cast<std::uint8_t>(other.m_flags & (kFormBits | kLiteral));
}

CAttrValue& CAttrValue::operator=(const CAttrValue& other)
{
	if (this != &other)
	{
		copyFormsFrom(other);
		m_flags = static_cast<std::uint8_t>((m_flags & kEntryBits) | (other.m_flags & (kFormBits | kLiteral)));
	}
	return *this;
}

// Copies only the fields whose form is valid in the source. Other fields keep old contents, so the
// caller must replace the form flags as well.
void CAttrValue::copyFormsFrom(const CAttrValue& other)
{
	m_type = other.m_type;
	if (other.m_flags & kDoubleValid)
		m_double = other.m_double;
	if (other.m_flags & kPointerValid)
		m_pointer = other.m_pointer;
	if (other.m_flags & kIntValid)
		m_int = other.m_int;
	if (other.m_flags & kStringValid)
		m_string.assign(other.m_string);
	if (other.m_flags & kBoolValid)
		m_bool = other.m_bool;
}

bool CAttrValue::convert(std::uint8_t flag, EType requested)
{
	FConvert cell = convertTable[m_type][requested];
	// A failed cell leaves the flag clear, so the next read of this form tries the conversion
	// again.
	if (cell == nullptr || !cell(*this))
		return false;
	m_flags |= flag;
	return true;
}

void CAttrValue::stored(EType type)
{
	m_type = type;
	// Drops the cached forms of the previous value together with kLiteral.
	m_flags = static_cast<std::uint8_t>((m_flags & kEntryBits) | kFormOf[type]);
}

void CAttrValue::setBool(bool value)
{
	m_bool = value ? 1 : 0;
	stored(kBool);
}

void CAttrValue::setDouble(double value)
{
	m_double = value;
	stored(kDouble);
}

void CAttrValue::setInt(std::int32_t value)
{
	m_int = value;
	stored(kInt);
}

void CAttrValue::setPointer(void* value)
{
	m_pointer = value;
	stored(kPointer);
}

void CAttrValue::setEmpty()
{
	// The fields keep their old contents; without a form flag they are not read until an emptyAs
	// cell has overwritten them.
	stored(kEmpty);
}

void CAttrValue::setFromString(const CString& text)
{
	std::int32_t number = 0;
	// The tests run from the narrowest form to the widest: "12" becomes an int, while "1.5" and
	// "012" stay text.
	if (isCanonicalInt(text, number))
		setInt(number);
	else if (text.equals("true"))
		setBool(true);
	else if (text.equals("false"))
		setBool(false);
	else if (!text.isEmpty())
	{
		m_string.assign(text);
		stored(kString);
	}
	else
		setEmpty();
}

void CAttrValue::setFromCString(const char* text)
{
	// Null counts as empty text and so stores the empty type.
	setFromString(CString(text != nullptr ? text : ""));
}

void CAttrValue::setQueued(CAttrValue* next)
{
	// The link may be null for a queued value, so the flag tells whether it is queued.
	m_nextDeferred = next;
	m_flags |= kQueued;
}

void CAttrValue::clearQueued()
{
	m_nextDeferred = nullptr;
	m_flags &= static_cast<std::uint8_t>(~kQueued);
}

void CAttrValue::setHandler(const void* handler)
{
	// A null handler counts as resolved too, so a lookup that found nothing can be remembered.
	m_handler = handler;
	m_flags |= kHandlerResolved;
}

// A bool has no double form: true reads as 0.0, like false.
bool CAttrValue::boolAsDouble(CAttrValue&)
{
	return false;
}

bool CAttrValue::boolAsInt(CAttrValue& value)
{
	value.m_int = value.m_bool != 0 ? 1 : 0;
	return true;
}

bool CAttrValue::boolAsString(CAttrValue& value)
{
	value.m_string.assign(value.m_bool != 0 ? "true" : "false");
	return true;
}

bool CAttrValue::doubleAsBool(CAttrValue& value)
{
	// 0.5 reads as true and 0.4 as false; NaN fails both comparisons and reads as false.
	value.m_bool = value.m_double >= 0.5 || value.m_double <= -0.5;
	return true;
}

// Saturates outside the 32-bit range, where a plain cast would be undefined.
bool CAttrValue::doubleAsInt(CAttrValue& value)
{
	value.m_int = saturated<std::int32_t>(roundHalfAwayNanZero(value.m_double));
	return true;
}

bool CAttrValue::doubleAsString(CAttrValue& value)
{
	// Rounds to four decimals in integer form: 1.23456 becomes 12345.6, then 12346. Values beyond
	// about 9.2e14 saturate.
	std::int64_t scaled = saturated<std::int64_t>(roundHalfAwayNanZero(value.m_double * 10000.0));
	value.m_string = CString::fromFixed(scaled, 4);
	return true;
}

bool CAttrValue::intAsBool(CAttrValue& value)
{
	value.m_bool = value.m_int != 0;
	return true;
}

bool CAttrValue::intAsDouble(CAttrValue& value)
{
	value.m_double = value.m_int;
	return true;
}

bool CAttrValue::intAsString(CAttrValue& value)
{
	value.m_string = CString::fromInt(value.m_int);
	return true;
}

bool CAttrValue::stringAsBool(CAttrValue& value)
{
	bool ok = false;
	bool result = parseBoolString(value.m_string, false, &ok);
	// The field is written only after both checks have passed.
	if (!ok || hasEmbeddedZero(value.m_string))
		return false;
	value.m_bool = result;
	return true;
}

bool CAttrValue::stringAsDouble(CAttrValue& value)
{
	const CString& text = value.m_string;
	bool ok = false;
	double result = text.isWide() ? parseDoubleWide(text.wideChars(), &ok) : parseDouble(text.c_str(), &ok);
	if (!ok || hasEmbeddedZero(text))
		return false;
	value.m_double = result;
	return true;
}

bool CAttrValue::stringAsInt(CAttrValue& value)
{
	bool ok = false;
	std::int32_t result = value.m_string.toInt(0, &ok);
	if (!ok)
		return false;
	value.m_int = result;
	return true;
}

// A pointer has no other form: its four cells fail, so these reads give the defaults with ok
// false.
bool CAttrValue::pointerAsBool(CAttrValue&)
{
	return false;
}

bool CAttrValue::pointerAsDouble(CAttrValue&)
{
	return false;
}

bool CAttrValue::pointerAsInt(CAttrValue&)
{
	return false;
}

bool CAttrValue::pointerAsString(CAttrValue&)
{
	return false;
}

// Unlike a pointer, an empty value converts successfully, so its reads give false, 0.0, 0 or empty
// text with ok true.
bool CAttrValue::emptyAsBool(CAttrValue& value)
{
	value.m_bool = 0;
	return true;
}

bool CAttrValue::emptyAsDouble(CAttrValue& value)
{
	value.m_double = 0.0;
	return true;
}

bool CAttrValue::emptyAsInt(CAttrValue& value)
{
	value.m_int = 0;
	return true;
}

bool CAttrValue::emptyAsString(CAttrValue& value)
{
	// Text from an earlier store may still be in the field and is cut off here.
	value.m_string.setLength(0, false);
	return true;
}

} // namespace zem

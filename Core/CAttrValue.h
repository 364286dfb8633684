#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace zem {

// An attribute or event parameter: a value that keeps the type it was stored in and converts
// on request through one table, caching every converted form until the next store.
// A read may fill a cache, so a read is a modifying access.
class CAttrValue
{
public:
	enum EType : std::uint8_t
	{
		kBool = 0,
		kDouble = 1,
		kInt = 2,
		kString = 3,
		kPointer = 4,
		kEmpty = 5,
		kTypeCount = 6
	};

	enum EFlag : std::uint8_t
	{
		kBoolValid = 0x01,
		kDoubleValid = 0x02,
		kIntValid = 0x04,
		kStringValid = 0x08,
		kPointerValid = 0x10,
		kFormBits = 0x1F,
		// Belong to the map entry, not to the stored value: every store keeps them.
		kQueued = 0x20,
		kHandlerResolved = 0x40,
		kEntryBits = kQueued | kHandlerResolved,
		// Text from outside (an error message, a file name): stores never expand its references.
		// Travels with the value through copies; any new value clears it.
		kLiteral = 0x80
	};

	// Writes the requested form of the value into the value's field of that form.
	using FConvert = bool (*)(CAttrValue& value);
	static const FConvert convertTable[kTypeCount][kTypeCount];

	CAttrValue() = default;
	// Type and valid forms; the entry flags stay clear.
	CAttrValue(const CAttrValue& other);
	// Type and valid forms; this entry's own flags are kept.
	CAttrValue& operator=(const CAttrValue& other);

	EType type() const { return static_cast<EType>(m_type); }
	std::uint8_t flags() const { return m_flags; }
	bool isLiteral() const { return (m_flags & kLiteral) != 0; }
	void setLiteral() { m_flags |= kLiteral; }

	// Reads: the cached form, else one conversion. On failure the default (false, 0.0, 0,
	// the shared empty string) is returned, *ok is false and nothing is cached.
	bool getBool(bool* ok = nullptr) { return readForm(kBoolValid, kBool, ok) ? m_bool != 0 : false; }
	double getDouble(bool* ok = nullptr) { return readForm(kDoubleValid, kDouble, ok) ? m_double : 0.0; }
	std::int32_t getInt(bool* ok = nullptr) { return readForm(kIntValid, kInt, ok) ? m_int : 0; }
	// Stays valid until the next store.
	const CString& getString(bool* ok = nullptr) { return readForm(kStringValid, kString, ok) ? m_string : emptyString; }
	void* getPointer() const { return m_type == kPointer ? m_pointer : nullptr; }

	void setBool(bool value);
	void setDouble(double value);
	void setInt(std::int32_t value);
	void setPointer(void* value);
	void setEmpty();
	// Infers int (canonical decimal text only), then bool ("true", "false"), then string;
	// empty text stores the empty type. A double is never inferred.
	void setFromString(const CString& text);
	void setFromCString(const char* text);

	// The owning object's list of values whose handler waits; meaningful while kQueued is set.
	CAttrValue* nextDeferred() const { return m_nextDeferred; }
	void setQueued(CAttrValue* next);
	void clearQueued();
	// The class's handler for this entry's name; meaningful while kHandlerResolved is set.
	const void* handler() const { return m_handler; }
	void setHandler(const void* handler);

	static bool boolAsDouble(CAttrValue& value);
	static bool boolAsInt(CAttrValue& value);
	static bool boolAsString(CAttrValue& value);
	static bool doubleAsBool(CAttrValue& value);
	static bool doubleAsInt(CAttrValue& value);
	static bool doubleAsString(CAttrValue& value);
	static bool intAsBool(CAttrValue& value);
	static bool intAsDouble(CAttrValue& value);
	static bool intAsString(CAttrValue& value);
	static bool stringAsBool(CAttrValue& value);
	static bool stringAsDouble(CAttrValue& value);
	static bool stringAsInt(CAttrValue& value);
	static bool pointerAsBool(CAttrValue& value);
	static bool pointerAsDouble(CAttrValue& value);
	static bool pointerAsInt(CAttrValue& value);
	static bool pointerAsString(CAttrValue& value);
	static bool emptyAsBool(CAttrValue& value);
	static bool emptyAsDouble(CAttrValue& value);
	static bool emptyAsInt(CAttrValue& value);
	static bool emptyAsString(CAttrValue& value);

private:
	bool readForm(std::uint8_t flag, EType requested, bool* ok)
	{
		bool valid = (m_flags & flag) != 0 || convert(flag, requested);
		if (ok != nullptr)
			*ok = valid;
		return valid;
	}
	bool convert(std::uint8_t flag, EType requested);
	void stored(EType type);
	void copyFormsFrom(const CAttrValue& other);

	CAttrValue* m_nextDeferred = nullptr;
	const void* m_handler = nullptr;
	double m_double = 0.0;
	void* m_pointer = nullptr;
	std::int32_t m_int = 0;
	CString m_string;
	std::uint8_t m_bool = 0;
	std::uint8_t m_type = kEmpty;
	std::uint8_t m_flags = 0;
};

} // namespace zem

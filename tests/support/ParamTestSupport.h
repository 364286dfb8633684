/*
 * Helpers for tests of parameter storages: they describe a component format, turn storages into
 * bytes and back, and copy stored values into standard vectors that compare easily. saveStorage
 * goes through bytesOf, which records a test failure on an error, whereas loadStorage hands the
 * error chain back so that a test can check it. The reading helpers return copies, so later
 * changes to the storage don't alter their results.
 */
#pragma once

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zem_test {

// A converter that reads plain numbers and writes them with up to 6 significant digits.
class CNumberConverter : public zem::CAudioParamConverter
{
public:
	double textToValue(const zem::CAudioParamInfo& info, std::int32_t element, const zem::CString& text, bool* ok) const override
	{
		// Both ways of reading share one parser, so they can't disagree; description and element
		// play no part.
		return parseTextValue(info, element, text, ok);
	}
	double parseTextValue(const zem::CAudioParamInfo&, std::int32_t, const zem::CString& text, bool* ok) const override
	{
		bool parsed = false;
		const double value = zem::parseDouble(text.toNarrow().c_str(), &parsed);
		// A caller may pass null for ok; the value is returned even when parsing failed.
		if (ok != nullptr)
			*ok = parsed;
		return value;
	}
	zem::CString valueToText(const zem::CAudioParamInfo&, std::int32_t, const zem::CAudioParamData*, std::int32_t,
		double value) const override
	{
		// The longest "%g" results, such as "-1.23457e-308", take 13 characters, so 32 is enough.
		char text[32];
		std::snprintf(text, sizeof(text), "%g", value);
		return zem::CString(text);
	}
};

// A description of the given format whose components use the converter, with the range min..max.
inline void setUpInfo(zem::CAudioParamInfo& info, std::int32_t elementSize, std::int32_t dataType,
	zem::CAudioParamConverter* converter, double min = 0.0, double max = 1.0)
{
	info.elementSize = elementSize;
	info.dataType = dataType;
	// Cleared first so that an info can be set up again; afterwards index i in all three lists
	// belongs to component i.
	info.converters.clear();
	info.minValues.clear();
	info.maxValues.clear();
	for (std::int32_t i = 0; i < elementSize; ++i)
	{
		info.converters.add(converter);
		info.minValues.add(min);
		info.maxValues.add(max);
	}
}

// Takes any callable that writes to the stream and returns null on success. A failed save doesn't
// stop the test, so the bytes written until then are still returned.
template <typename Saveable>
std::vector<std::uint8_t> bytesOf(Saveable&& save)
{
	zem::CWriteSeqBuffer out;
	EXPECT_EQ(save(out), nullptr);
	zem::CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

inline std::vector<std::uint8_t> saveStorage(const zem::CAudioParamStorage& storage, std::int32_t group = -1)
{
	return bytesOf([&](zem::COutputStream& out) { return storage.save(out, group); });
}

inline zem::CErrorChain* loadStorage(zem::CAudioParamStorage& storage, const std::vector<std::uint8_t>& bytes)
{
	zem::CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	return storage.load(reader);
}

// The components of element e of group g as the storage reads them.
inline std::vector<double> elementOf(const zem::CAudioParamStorage& storage, std::int32_t g, std::int32_t e)
{
	const double* element = storage.getElement(g, e);
	if (element == nullptr)
		return {};
	return std::vector<double>(element, element + storage.elementSize);
}

// Every stored value of group g (item texts for string storages as their indices' texts).
inline std::vector<double> groupOf(const zem::CAudioParamStorage& storage, std::int32_t g)
{
	const double* values = storage.getGroupValues(g);
	// Widened before multiplying, so the product is computed in 64 bits: 3 elements of 2
	// components give 6 values.
	const std::int64_t n = static_cast<std::int64_t>(storage.getGroupLength(g)) * storage.elementSize;
	return values == nullptr ? std::vector<double>() : std::vector<double>(values, values + n);
}

inline std::vector<std::string> textsOf(const zem::CAudioParamStorage& storage, std::int32_t g)
{
	std::vector<std::string> texts;
	for (double index : groupOf(storage, g))
		texts.push_back(storage.dataSet.getString(static_cast<std::int32_t>(index)).toNarrow().c_str());
	return texts;
}

// "01 0a ff" → bytes; '|' and blanks separate.
inline std::vector<std::uint8_t> hexBytes(const char* text)
{
	std::vector<std::uint8_t> bytes;
	std::string digits;
	// The loop also handles the terminating zero, because the last number has no separator after
	// it. "0a||ff" gives 10 and 255, as the empty run between the bars adds nothing.
	for (const char* c = text;; ++c)
	{
		if (*c != 0 && *c != ' ' && *c != '|')
		{
			digits += *c;
			continue;
		}
		if (!digits.empty())
			bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
		digits.clear();
		if (*c == 0)
			return bytes;
	}
}

} // namespace zem_test

#pragma once

// A ruler scale fed from arbitrary bytes: a stepping text for the ruler's parser, a range, an
// extent, a power, flags and a label format taken from the bytes, then rebuilt. Shared by the
// seeded loop test and the libFuzzer entry; "" when the rebuild stayed within its bounds, else
// what went wrong. No test framework here.
#include "Core/CString.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CRulerArea.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zem_test {

inline double rulerFuzzNumber(const std::uint8_t*& data, std::size_t& size)
{
	if (size < 8)
		return 0.0;
	double value = 0.0;
	std::memcpy(&value, data, 8);
	data += 8;
	size -= 8;
	return value;
}

inline std::string checkRulerScaleBytes(const std::uint8_t* data, std::size_t size)
{
	if (size < 2)
		return "";
	const std::uint8_t flags = data[0];
	const std::uint8_t textLength = data[1];
	data += 2;
	size -= 2;
	const std::size_t taken = textLength < size ? textLength : size;
	std::string text(reinterpret_cast<const char*>(data), taken);
	text = text.substr(0, text.find('\0'));
	data += taken;
	size -= taken;

	zem::CRulerScale scale;
	const bool parsed = zem::CRuler::parseRulerStepping(zem::CString(text.c_str()), scale.stepping);
	if (!parsed && scale.stepping.count() != 0)
		return "a failed parse left rows";
	scale.minValue = rulerFuzzNumber(data, size);
	scale.maxValue = rulerFuzzNumber(data, size);
	scale.farPos = std::fmod(rulerFuzzNumber(data, size), 1000.0);
	scale.maxPos = std::fmod(rulerFuzzNumber(data, size), 1000.0);
	scale.power = rulerFuzzNumber(data, size);
	scale.visibleStart = -10.0;
	scale.visibleEnd = 1000.0;
	scale.isLog = (flags & 1) != 0;
	scale.isWaveform = (flags & 2) != 0;
	scale.isHideOverlappingLabels = (flags & 4) != 0;
	scale.lineCount = (flags & 8) != 0 ? (flags >> 4) : 0;
	scale.labelSize = (flags >> 4) * 2.0;
	scale.stepSpacing = scale.labelSize * 1.6;
	const char* formats[] = {"%.0f", "%.1f", "%s", "%n", "%f%f", ""};
	scale.labelFormat = zem::CString(formats[(flags >> 5) % 6]);
	scale.rebuild((flags & 16) != 0);
	// Four passes of at most the candidate cap each, plus ends, zero and mirrors.
	const std::int32_t bound = 4 * 2 * zem::CRulerScale::kMaxCandidates + 16;
	if (scale.markCount() > bound || scale.labels.count() > bound)
		return "too many marks or labels";
	for (const zem::CRulerLabel* label : scale.labels)
		if (label == nullptr || label->text.length() > 64)
			return "a label longer than its buffer";
	return "";
}

} // namespace zem_test

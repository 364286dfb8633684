#pragma once

#include "Core/CPtrList.h"
#include "Other/CColor.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CInputStream;
class COutputStream;

// What one palette colour computed: the values its ramps were last built from, one ramp per
// gradient entry and, for hoverable colours, the hover ramp. Owned by the palette, which also
// keeps every record in its cache between runs. Main thread.
class CDynamicColorData
{
public:
	// A tone of -1 is unset (drawn as white); others are 0x00RRGGBB.
	static constexpr std::int32_t kUnsetTone = -1;
	// Stored record before its colours: four doubles, three tones and the entry count.
	static constexpr std::int32_t kHeaderBytes = 48;

	// N gradient colours (opacity 1, no ramp yet) and a hover colour when asked; every value unset.
	CDynamicColorData(int gradientSize, bool hasHover);
	~CDynamicColorData();
	CDynamicColorData(const CDynamicColorData&) = delete;
	CDynamicColorData& operator=(const CDynamicColorData&) = delete;

	// Stores the values and rebuilds every ramp; false (and nothing done) when all values equal
	// the stored ones.
	bool update(std::int32_t newTone, std::int32_t newTone2, std::int32_t newTone3, double newBrightness,
		double newContrast, double newOpacity, double newHoverBrightness);

	// The stored form. A failed read leaves the record exactly as it was.
	[[nodiscard]] CErrorChain* read(CInputStream& stream);
	[[nodiscard]] CErrorChain* write(COutputStream& stream) const;

	int gradientSize() const { return gradient.count(); }
	bool hasHover() const { return hoverColor != nullptr; }
	// The three bytes of a tone, white when unset.
	static void toneBytes(std::int32_t tone, int& red, int& green, int& blue);

	double brightness = -1.0;
	double contrast = -1.0;
	double hoverBrightness = 0.0;
	double opacity = -1.0;
	std::int32_t tone = kUnsetTone;
	std::int32_t tone2 = kUnsetTone;
	std::int32_t tone3 = kUnsetTone;
	CPtrList<CColor> gradient;
	CColor* hoverColor = nullptr;

private:
	void swapWith(CDynamicColorData& other);
	void rebuildGradient();
};

} // namespace zem

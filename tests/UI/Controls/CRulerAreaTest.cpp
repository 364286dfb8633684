// The ruler scale: value-to-position mapping, marks on four levels, labels and their texts.
#include "UI/Controls/CRulerArea.h"

#include "support/RulerScaleFuzzCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <cmath>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// Positions rounded to 1/1000 pixel, so that tables can name them.
double rounded(double v)
{
	// The quotient is the double nearest to the three-digit decimal, so 100/3 becomes exactly the
	// value a table writes as 33.333, and the tests can compare whole vectors with EXPECT_EQ
	// instead of a tolerance.
	return std::round(v * 1000.0) / 1000.0;
}

// Replaces the whole stepping table. Each inner vector must hold at least three steps, because
// they are read by index without a check.
void setStepping(CRulerScale& scale, std::vector<std::vector<double>> rows)
{
	scale.stepping.clear();
	for (const std::vector<double>& steps : rows)
	{
		// The new slot is first set to a default row, so isRelative and fraction hold their
		// defaults and the absolute steps alone decide the spacing.
		CRulerSteppingRow* row = scale.stepping.add();
		*row = CRulerSteppingRow();
		for (int i = 0; i < 3; ++i)
			row->step[i] = steps[i];
	}
}

// Keeps the order of scale.labels. The expected lists depend on it: the maximum and the minimum
// come first, then zero, then the labels of the steps.
std::vector<std::pair<double, std::string>> labelsOf(const CRulerScale& scale)
{
	std::vector<std::pair<double, std::string>> out;
	for (const CRulerLabel* label : scale.labels)
		out.emplace_back(rounded(label->position), label->text.toNarrow().c_str());
	return out;
}

// A level without a node gives an empty vector, the same as a level that has no marks of the asked
// kind, so callers need not know which levels exist.
std::vector<double> marksOf(const CRulerScale& scale, std::int32_t level, bool fine)
{
	std::vector<double> out;
	if (const auto* node = scale.marks.find(level))
		for (const CRulerMark& mark : node->value)
			if (mark.isFine == fine)
				out.push_back(rounded(mark.position));
	return out;
}

// Traces for ends 0 and 100: value 0.25 of 0..1 lies a quarter of the way from farPos, at 100 - 25
// = 75. With power 2, 0.5 becomes 0.25 and also lands at 75. A waveform scale puts its minimum in
// the middle, at 50.
TEST(CRulerScale, MapsValuesToPositions)
{
	struct Case
	{
		const char* what;
		double maxPos, farPos, min, max, power;
		bool isLog, isWaveform, invert, absolute;
		double value, expected;
	};
	// The rows are aggregates, so the values must follow the member order: ends, range, power, the
	// four flags, then value and expected position. A logarithmic scale with minimum 0 and a range
	// of zero width both give farPos instead of a division by zero or an infinity.
	const Case cases[] = {
		{"max at maxPos", 0, 100, 0, 1, 1, false, false, false, true, 1.0, 0.0},
		{"min at farPos", 0, 100, 0, 1, 1, false, false, false, true, 0.0, 100.0},
		{"quarter", 0, 100, 0, 1, 1, false, false, false, true, 0.25, 75.0},
		{"relative quarter", 0, 100, 0, 1, 1, false, false, false, false, 0.25, 75.0},
		{"inverted max", 0, 100, 0, 1, 1, false, false, true, true, 1.0, 100.0},
		{"reversed ends", 100, 0, 0, 1, 1, false, false, false, true, 0.25, 25.0},
		{"reversed relative", 100, 0, 0, 1, 1, false, false, false, false, 0.25, 25.0},
		{"power 2", 0, 100, 0, 1, 2, false, false, false, true, 0.5, 75.0},
		{"power 2 below range", 0, 100, 0, 1, 2, false, false, false, true, -1.0, 100.0},
		{"waveform max", 0, 100, 0, 1, 1, false, true, false, true, 1.0, 0.0},
		{"waveform min", 0, 100, 0, 1, 1, false, true, false, true, 0.0, 50.0},
		{"log max", 0, 100, 20, 16000, 1, true, false, false, true, 16000.0, 0.0},
		{"log min", 0, 100, 20, 16000, 1, true, false, false, true, 20.0, 100.0},
		{"log with minimum 0", 0, 100, 0, 16000, 1, true, false, false, true, 1000.0, 100.0},
		{"zero-width range", 0, 100, 5, 5, 1, false, false, false, true, 3.0, 100.0},
	};
	for (const Case& c : cases)
	{
		CRulerScale scale;
		scale.maxPos = c.maxPos;
		scale.farPos = c.farPos;
		scale.minValue = c.min;
		scale.maxValue = c.max;
		scale.power = c.power;
		scale.isLog = c.isLog;
		scale.isWaveform = c.isWaveform;
		EXPECT_NEAR(scale.valueToPosition(c.invert, c.absolute, c.value), c.expected, 1e-9) << c.what;
	}
	// The mirrored maximum of a waveform scale.
	CRulerScale waveform;
	waveform.farPos = 100;
	waveform.isWaveform = true;
	waveform.minValue = 0;
	waveform.maxValue = 1;
	// Inverting swaps the two ends of the range, so 1 goes where 0 would go, which on a waveform
	// scale is the middle of 0..100.
	EXPECT_NEAR(waveform.valueToPosition(true, true, 1.0), 50.0, 1e-9);
}

// The gain ruler of the key-filter graph: 201 px high, -15..15.
void setUpGainRuler(CRulerScale& scale, double visualScale = 1.0)
{
	// 200 pixels for 30 units give 6.67 pixels a unit. In the row 1/3/6 the middle step covers 20
	// pixels, just under the spacing of 20.8; in 3/6/12 it covers 40, and the expected marks
	// follow that row.
	scale.maxPos = 0;
	scale.farPos = 200;
	scale.minValue = -15;
	scale.maxValue = 15;
	scale.labelSize = 13;
	scale.stepSpacing = 13 * 1.6;
	scale.labelFormat = CString("%.0f");
	scale.visualScale = visualScale;
	setStepping(scale, {{0.5, 1, 3}, {1, 3, 6}, {3, 6, 12}, {6, 12, 24}});
}

TEST(CRulerScale, GainRulerChoosesItsRowAndPlacesMarksOnFourLevels)
{
	CRulerScale scale;
	setUpGainRuler(scale);
	scale.rebuild(true);
	using Labels = std::vector<std::pair<double, std::string>>;
	// After the two ends and zero come the coarser steps before the finer ones, and the positive
	// value before its negative: 12 at 100 - 12 * 6.67 = 20, then -12 at 180.
	EXPECT_EQ(labelsOf(scale),
		(Labels{{0, "15"}, {200, "-15"}, {100, "0"}, {20, "12"}, {180, "-12"}, {60, "6"}, {140, "-6"}}));
	EXPECT_EQ(marksOf(scale, 3, false), (std::vector<double>{0, 200, 100}));
	EXPECT_EQ(marksOf(scale, 2, false), (std::vector<double>{20, 180}));
	EXPECT_EQ(marksOf(scale, 1, false), (std::vector<double>{60, 140}));
	// Fine marks stand at multiples of 3. The one at 60 (value 6) repeats a level 1 mark, while 12
	// gets no fine mark at 20. The total is 3 + 2 + 2 + 6 = 13.
	EXPECT_EQ(marksOf(scale, 0, true), (std::vector<double>{40, 60, 80, 120, 140, 160}));
	EXPECT_EQ(scale.markCount(), 13);
	// A rebuild starts from nothing.
	scale.rebuild(true);
	EXPECT_EQ(scale.markCount(), 13);
	EXPECT_EQ(scale.labels.count(), 7);
}

TEST(CRulerScale, FrequencyRulerLabelsTheLogScale)
{
	CRulerScale scale;
	scale.maxPos = 599;
	scale.farPos = 0;
	scale.minValue = 20;
	scale.maxValue = 16000;
	scale.isLog = true;
	scale.labelSize = 20;
	scale.stepSpacing = 32;
	scale.labelFormat = CString("%.0f");
	setStepping(scale, {{0.5, 1, 3}, {1, 3, 6}, {3, 6, 12}, {6, 12, 24}});
	scale.rebuild(false);
	// Below the ends the labels run downwards over 1, 7, 5, 3 and 2 of each decade, not over
	// multiples of the stepping rows. For 1000 the position is 599 * ln(1000/20) / ln(16000/20) =
	// 350.6.
	const std::vector<std::pair<double, std::string>> expected = {{599, "16k"}, {0, "20"}, {556.9, "10k"},
		{524.9, "7k"}, {494.8, "5k"}, {449.0, "3k"}, {412.7, "2k"}, {350.6, "1k"}, {318.6, "700"}, {288.4, "500"},
		{242.7, "300"}, {206.3, "200"}, {144.2, "100"}, {112.3, "70"}, {82.1, "50"}, {36.3, "30"}};
	const auto labels = labelsOf(scale);
	ASSERT_EQ(labels.size(), expected.size());
	for (std::size_t i = 0; i < labels.size(); ++i)
	{
		EXPECT_EQ(labels[i].second, expected[i].second) << i;
		// The table gives positions to one decimal, hence the tolerance of half a tenth.
		EXPECT_NEAR(labels[i].first, expected[i].first, 0.05) << expected[i].second;
	}
	EXPECT_EQ(scale.markCount(), 80);
	// Fine and plain marks of level 1 add up to the total, so a logarithmic scale puts nothing on
	// levels 0, 2 and 3.
	EXPECT_EQ(scale.markCount(), static_cast<std::int32_t>(marksOf(scale, 1, false).size() + marksOf(scale, 1, true).size()));
}

TEST(CRulerScale, FormatsLabels)
{
	struct Case
	{
		bool isLog;
		const char* format;
		double value;
		const char* expected;
	};
	// The "k" depends on the value before rounding: 999.9 stays below 1000 and prints "1000", not
	// "1k". 2.25 is exact in binary, so the tie goes to the even digit and gives "2.2".
	const Case cases[] = {
		{true, "%.0f", 2000.0, "2k"},
		{true, "%.0f", 999.9, "1000"},
		{false, "%.0f", -0.2, "0"},
		// Only a bare "-0" loses its sign.
		{false, "%.1f", -0.04, "-0.0"},
		{false, "%.1f", 2.25, "2.2"},
		{false, "%.0f", 2000.0, "2000"},
		// A pattern that is not one floating conversion prints nothing.
		{false, "%s", 1.0, ""},
		{false, "%.0f %.0f", 1.0, ""},
	};
	for (const Case& c : cases)
	{
		CRulerScale scale;
		scale.isLog = c.isLog;
		scale.labelFormat = CString(c.format);
		EXPECT_EQ(std::string(scale.formatLabel(c.value).toNarrow().c_str()), c.expected) << c.format << " " << c.value;
	}
}

TEST(CRulerScale, DegenerateRangesAndLineGrids)
{
	CRulerScale empty;
	empty.farPos = 100;
	empty.minValue = 0;
	empty.maxValue = 0;
	empty.labelFormat = CString("%.0f");
	empty.rebuild(true);
	EXPECT_EQ(empty.labels.count(), 0);
	EXPECT_EQ(empty.markCount(), 0);

	// Both ends fall on position 40, so there is room for one label, that of the maximum, and no
	// marks.
	CRulerScale flat;
	flat.maxPos = flat.farPos = 40;
	flat.minValue = -6;
	flat.maxValue = 6;
	flat.labelFormat = CString("%.0f");
	flat.rebuild(true);
	using Labels = std::vector<std::pair<double, std::string>>;
	EXPECT_EQ(labelsOf(flat), (Labels{{40, "6"}}));
	EXPECT_EQ(flat.markCount(), 0);

	// With lineCount set, the scale spreads that many lines evenly over its length: three lines
	// over 100 pixels stand at 100, 50 and 0.
	CRulerScale grid;
	grid.farPos = 100;
	grid.visibleEnd = 100;
	grid.lineCount = 3;
	grid.rebuild(true);
	EXPECT_EQ(marksOf(grid, 1, false), (std::vector<double>{100, 50, 0}));
	EXPECT_EQ(marksOf(grid, 0, false), std::vector<double>());
	EXPECT_EQ(grid.labels.count(), 3);

	// No line inside the visible range: the midpoint filling stops.
	CRulerScale hidden;
	hidden.farPos = 100;
	hidden.visibleStart = 500;
	hidden.visibleEnd = 600;
	hidden.lineCount = 3;
	hidden.rebuild(true);
	EXPECT_EQ(hidden.labels.count(), 0);

	// Lines partly outside: finer levels fill midpoints while the count stays within lineCount.
	CRulerScale partial;
	partial.farPos = 100;
	partial.visibleStart = 0;
	partial.visibleEnd = 60;
	partial.lineCount = 4;
	partial.rebuild(true);
	EXPECT_EQ(marksOf(partial, 1, false), (std::vector<double>{33.333, 0}));
	EXPECT_EQ(marksOf(partial, 0, false), (std::vector<double>{50, 16.667}));
}

TEST(CRulerScale, BadStepsEndPromptly)
{
	// A step of zero, below zero or not finite would never carry a loop from one end to the other,
	// and 1e-12 would need 3e13 rounds for a range of 30.
	const std::vector<std::vector<double>> steps = {{0, 0, 0}, {-1, -1, -1}, {NAN, NAN, NAN}, {INFINITY, INFINITY, INFINITY},
		{1e-12, 1e-12, 1e-12}};
	for (const std::vector<double>& row : steps)
	{
		CRulerScale scale;
		setUpGainRuler(scale);
		setStepping(scale, {row});
		scale.rebuild(true);
		// The end and zero marks stay; a tiny step makes no more than the candidate cap.
		EXPECT_GE(scale.markCount(), 3) << row[0];
		// The 3 stands for the two ends and zero; the cap holds for each of the three steps of the
		// row.
		EXPECT_LE(scale.markCount(), 3 + 3 * CRulerScale::kMaxCandidates) << row[0];
	}
	// A relative step on a zero range is 0.
	CRulerScale relative;
	setUpGainRuler(relative);
	relative.minValue = relative.maxValue = 4;
	relative.stepping.clear();
	CRulerSteppingRow* row = relative.stepping.add();
	*row = CRulerSteppingRow();
	for (int i = 0; i < 3; ++i)
	{
		row->isRelative[i] = true;
		row->fraction[i] = 0.1;
	}
	relative.rebuild(true);
	// The two end marks remain. Zero lies outside 4..4 and so gets no mark of its own.
	EXPECT_EQ(relative.markCount(), 2);
}

TEST(CRulerScale, DuplicateTextsKeepTheNearestValue)
{
	CRulerScale scale;
	scale.maxPos = 0;
	scale.farPos = 2000;
	scale.minValue = 0.5;
	scale.maxValue = 4.5;
	scale.labelSize = 1;
	scale.stepSpacing = 1.6;
	scale.labelFormat = CString("%.0f");
	// Hiding is off so that a repeated text is what drops a label here, not a lack of room.
	scale.isHideOverlappingLabels = false;
	// Steps of 0.5 make 1.5, 2 and 2.5 all print "2", since ties round to even. The label must
	// stay at the value 2 itself, position 2000 * 2.5 / 4 = 1250.
	setStepping(scale, {{0.5, 0.5, 0.5}});
	scale.rebuild(true);
	std::vector<std::string> texts;
	for (const auto& label : labelsOf(scale))
		texts.push_back(label.second);
	// The ends print "4" and "0" (0.5 rounds to even); 1, 2 and 3 once each; "4" is not repeated.
	std::vector<std::string> sorted(texts.begin() + 2, texts.end());
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ(sorted, (std::vector<std::string>{"1", "2", "3"}));
	for (const auto& label : labelsOf(scale))
	{
		if (label.second != "2")
			continue;
		EXPECT_NEAR(label.first, scale.valueToPosition(false, true, 2.0), 1e-3);
	}
}

TEST(CRulerScale, SeededFuzzLoopStaysBounded)
{
	// The seed is fixed and the standard defines the generator's sequence, so a failing round can
	// be repeated from its number.
	std::mt19937 random(0x52554c45u);
	// Even rounds pick from this list by round % 7. As 2 and 7 share no factor, every text gets
	// its turn.
	const char* steppings[] = {"0.5/1/3 1/3/6", "1e-300/1e-300/1e-300", "-1/-2/-3", "0%/0%/0%", "nan/inf/1", "1//3", "x"};
	for (int round = 0; round < 300; ++round)
	{
		// Byte 1 holds the text length, the text follows from byte 2, and five doubles (40 bytes)
		// come after it. The longest text has 20 characters, so 2 + 20 + 40 fits into the 82
		// bytes.
		std::vector<std::uint8_t> bytes(2 + 40 + 40);
		for (std::uint8_t& b : bytes)
			b = static_cast<std::uint8_t>(random());
		// Half the rounds use a plausible stepping text and plain numbers.
		if (round % 2 == 0)
		{
			const std::string text = steppings[round % 7];
			bytes[1] = static_cast<std::uint8_t>(text.size());
			std::copy(text.begin(), text.end(), bytes.begin() + 2);
			// The cast to int comes before the subtraction, because the generator's unsigned
			// result would wrap below zero. The braces fix the order of the random() calls.
			const double numbers[5] = {static_cast<double>(static_cast<int>(random() % 200) - 100),
				static_cast<double>(static_cast<int>(random() % 20000)), static_cast<double>(random() % 1000),
				static_cast<double>(random() % 1000), 1.0 + (random() % 3)};
			std::memcpy(bytes.data() + 2 + text.size(), numbers, sizeof numbers);
		}
		EXPECT_EQ(zem_test::checkRulerScaleBytes(bytes.data(), bytes.size()), "") << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID

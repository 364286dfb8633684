#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CCaptionText;
class CUIParam;

// One hairline of a ruler, in the scale's coordinates along its axis.
struct CRulerMark
{
	double position = 0.0;
	bool isFine = false;
};

// One label of a ruler, in the scale's coordinates along its axis.
struct CRulerLabel
{
	double position = 0.0;
	CString text;
};

// One row of a ruler's stepping table; index 0 is the fine step, 1 the medium, 2 the coarse one.
// A relative step is fraction × the range.
struct CRulerSteppingRow
{
	bool isRelative[3] = {false, false, false};
	double step[3] = {0.0, 0.0, 0.0};
	double fraction[3] = {0.0, 0.0, 0.0};
};

// The value-to-position mapping of a ruler and the marks and labels it shows. A plain structure
// owned by its ruler, which fills the inputs before each rebuild; meters and graphs map their
// values through it so that they sit under the ruler's marks. Main thread only.
struct CRulerScale
{
	// Mark levels: 3 ends and zero of a linear scale, 2 coarse, 1 medium (and every logarithmic
	// mark), 0 fine.
	using CMarkMap = CTreeMap<std::int32_t, CArray<CRulerMark>>;

	CRulerScale() = default;
	~CRulerScale();
	CRulerScale(const CRulerScale&) = delete;
	CRulerScale& operator=(const CRulerScale&) = delete;

	// Position of a value: absolute in the coordinates of maxPos and farPos, or relative as the
	// offset from the low end of the span. Not clamped.
	double valueToPosition(bool invert, bool absolute, double value) const;
	// Recomputes marks, labels, labelValues, lowEnd and span from the inputs.
	void rebuild(bool isVertical);
	// The label text of a value: a title, the scale parameter's display value, or the value.
	CString formatLabel(double value);

	void addLineGrid(bool isTop, double t0, double dt);
	void addTitleLabels();
	void addEndMarks();
	void addSteppedMarks(bool isCoarse, bool isFine, bool isVertical, std::int32_t row);
	void removeDuplicateLabels(std::int32_t fixedCount);

	// Normalised value (0 minimum … 1 maximum), warped, and as offset from the low end.
	double norm(double value) const;
	double warp(double e) const;
	double offset(double e) const;
	double offsetOf(double value) const { return offset(warp(norm(value))); }

	void clearMarksAndLabels();
	// Deletes every label (a ruler that shows none).
	void clearLabels();
	void addMark(std::int32_t level, double position, bool isFine);
	void addLabel(double position, const CString& text);
	std::int32_t markCount() const;

	// Candidates a stepped pass or a line grid tries at most: a tiny step would otherwise make
	// billions of them.
	static constexpr std::int32_t kMaxCandidates = 10000;

	double maxPos = 0.0;
	double farPos = 0.0;
	CMarkMap marks;
	bool isHideOverlappingLabels = true;
	bool isLabelsLinear = false;
	bool isLog = false;
	bool isWaveform = false;
	CString labelFormat;
	double labelSize = 0.0;
	CArray<CRulerLabel*> labels;
	std::int32_t lineCount = 0;
	CUIParam* lineCountParam = nullptr;
	CUIParam* scaleParam = nullptr;
	CArray<CRulerSteppingRow> stepping;
	double stepSpacing = 0.0;
	double power = 1.0;
	CTarget<CValueList*> titles;
	double minValue = 0.0;
	double maxValue = 1.0;
	double visibleStart = 0.0;
	double visibleEnd = 0.0;
	double visualScale = 1.0;
	double lowEnd = 0.0;
	CArray<double> labelValues;
	double span = 0.0;

private:
	CString formatNumber(double value) const;
	bool containsZero() const;
	bool isInRange(double value) const;
	bool isNearCoarseMark(double position) const;
	bool isNearLabel(double position, double distance) const;
	void addSteppedCandidate(double candidate, bool isCoarse, bool isFine, bool isVertical, std::int32_t level,
		double& lastMark, double& lastLabel);
};

// The view that shows a ruler's labels as caption texts; the ruler fills, trims and places its
// captions. Draws nothing else.
class CRulerArea : public CView
{
public:
	CRulerArea();
	~CRulerArea() override;

	// Main thread. Colour slot 0 (the captions' text colour) takes "text-color".
	[[nodiscard]] CErrorChain* init() override;
	// Main thread. Prepares every caption's glyphs; false when one has no font.
	bool prepareDraw() override;
	// Renderer thread. Blits the prepared glyphs.
	void draw(CSector& sector) override;

	// Owned captions, in label order.
	CArray<CCaptionText*> captions;
};

} // namespace zem

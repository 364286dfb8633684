#pragma once

#include "Core/CArray.h"
#include "Core/CClassDescriptor.h"
#include "Core/CTarget.h"
#include "UI/CValueList.h"
#include "UI/Controls/CPicture.h"

namespace zem {

class CCaption;

// "ui:knob-labels": the ring of scale values a knob shows round itself while hovered. Its value
// list ".scale" gives the parameter's values at evenly spaced positions; one caption per value
// stands on a circle ("label-radius", unscaled pixels) round the knob's centre (the parent's
// "center-x"/"center-y"), the first at the lower left, clockwise over the top to the last at the
// lower right over 252 degrees. "use-small-circles" keeps only every third caption and draws no
// picture. Main thread, except draw.
class CKnobLabels : public CPicture
{
public:
	CKnobLabels();
	~CKnobLabels() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;
	// The captions follow every move or resize of the knob.
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	void draw(CSector& sector) override;

	// "scale-values-change": the scale's values changed; rebuilds and places the captions.
	[[nodiscard]] virtual CErrorChain* onScaleValuesChange(); ZEM_HANDLER_LINE(onScaleValuesChange)

	// Rebuilds the captions when the values changed, then places every caption.
	[[nodiscard]] CErrorChain* updateLabels();

	// Whole pixels reached in two roundings: to 1/128 pixel first, then to the pixel.
	static double roundTwice(double value);

	const CArray<CCaption*>& getLabels() const { return labels; }

private:
	[[nodiscard]] CErrorChain* rebuildLabels(CValueList* list);
	void placeLabels();

	bool isValuesChanged = false;
	double centerX = 0.0;
	double centerY = 0.0;
	CArray<CCaption*> labels;
	double labelRadius = 0.0;
	CTarget<CValueList*> scaleTarget;
	bool useSmallCircles = false;
};

} // namespace zem

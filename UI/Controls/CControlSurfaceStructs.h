#pragma once

#include "Core/CArray.h"
#include "Core/CPtrList.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CColorSwatch.h"
#include "UI/CMinMax.h"
#include "UI/Controls/CControlSurfaceExtern.h"

#include <cstdint>

namespace zem {

class CColor;
class CUIParam;

// The records the parts of the control surface share. Positions are 0..1 per axis inside the
// axis's view range, y growing upwards. Main thread.
class CControlSurfaceStructs : public CControlSurfaceExtern
{
public:
	// One point by layer and index; -1 in either names none.
	struct CPointRef
	{
		std::int32_t layer = -1;
		std::int32_t point = -1;

		bool isNone() const { return layer < 0 || point < 0; }
		bool operator==(const CPointRef& other) const { return layer == other.layer && point == other.point; }
	};

	static constexpr std::int32_t kKindPoint = 0;
	static constexpr std::int32_t kKindAnchor = 3;

	// One point of a layer: a mirror of element i of the layer's UI parameters.
	struct CPointData
	{
		double bandwidth = 0.0;
		// The character code of the first point number ("1").
		std::int32_t labelBase = 49;
		std::int32_t color = 0;
		std::int32_t dragRecord = 0;
		std::int32_t filterType = -1;
		double dynamics = 0.0;
		double weight = 1.0;
		double curveValue = 0.0;
		std::int32_t kind = kKindPoint;
		bool fixedX = false;
		bool fixedY = false;
		bool cursorFollowPending = false;
		// Clamped to 0..1 (drawing, hit tests) and as the parameter lies.
		double x = 0.0;
		double y = 0.0;
		double rawX = 0.0;
		double rawY = 0.0;
	};

	// The layer's UI parameters by role, in slot order.
	enum EParamRole
	{
		kParamCount,
		kParamXY,
		kParamX,
		kParamY,
		kParamBandwidth,
		kParamDynamics,
		kParamFilterMode,
		kParamPrevFilterMode,
		kParamSelection,
		kParamHover,
		kParamReset,
		kParamFreeformDrawing,
		kParamHidePoints,
		kParamRoleCount
	};
	// The short names of the "ui:ui-param" children that fill the roles; -1 for any other name.
	static std::int32_t paramRoleOf(const CString& shortName);

	// The surface's record of one layer (a CControlSurfaceLayer child).
	struct CLayerData
	{
		CTarget<CColorSwatch*> colorSwatch;
		CPointData defaultPoint;
		CString filterModeValueList;
		double freeformDistanceThreshold = 0.05;
		std::int32_t freeformPointCount = 60;
		bool inactive = false;
		bool dragSegments = false;
		bool editable = false;
		bool freeformOn = false;
		bool hidePoints = false;
		bool sorted = false;
		bool vertical = false;
		bool visible = true;
		CString linkedLayer;
		double minDistance = -1.0;
		CTarget<CMinMax*> minMaxX;
		CTarget<CMinMax*> minMaxY;
		CTarget<CMinMax*> minMaxYAlt;
		bool isMinMaxYAltBound = false;
		CString name;
		std::int32_t pointCount = 0;
		CArray<int> order;
		CUIParam* params[kParamRoleCount] = {};
		// May hold more records than pointCount.
		CPtrList<CPointData> points;

		CUIParam* param(EParamRole role) const { return params[role]; }
	};

	// One drawn point as the hit tests see it.
	struct CPointView
	{
		double x = 0.0;
		double y = 0.0;
		double hitX = 0.0;
		double hitY = 0.0;
		double hitWidth = 0.0;
		double hitHeight = 0.0;
		std::int32_t layer = -1;
		std::int32_t point = -1;
		// What the drawing shows of it. The colour name lives in the layer's colour swatch
		// (null: none), so that the list stays a plain array.
		const CString* colorName = nullptr;
		std::int32_t windowX = 0;
		std::int32_t windowY = 0;
		bool isAnchor = false;
		std::int32_t image = 0;
		bool isEndPoint = false;
		bool isBandOff = false;
		bool isInRange = false;

		CPointRef ref() const { return CPointRef{layer, point}; }
	};

	// A drawn curve segment between two neighbouring points; ends in window pixels.
	struct CSegment
	{
		CPointRef start;
		CPointRef end;
		double x[2] = {0.0, 0.0};
		double y[2] = {0.0, 0.0};
		// Resolved from the surface's colour slots; null until drawn.
		const CColor* colour = nullptr;
	};

	// One slider of slider mode: image base (100 vertical, 200 horizontal), the track's ends in
	// window pixels and its draw region (0 until first used).
	struct CSliderTrack
	{
		std::int32_t image = 0;
		std::int32_t nearX = 0;
		std::int32_t nearY = 0;
		std::int32_t region = 0;
		std::int32_t farX = 0;
		std::int32_t farY = 0;
	};

	// What a point view showed when last painted: only changed ones are repainted.
	struct CPointViewState
	{
		double x = 0.0;
		double y = 0.0;
		std::int32_t layer = -1;
		std::int32_t point = -1;
		bool hovered = false;
		bool selected = false;
	};

	// A move mirrored onto a linked layer, applied with the next commit.
	struct CPendingMove
	{
		double dx = 0.0;
		double dy = 0.0;
		bool moveX = false;
		bool moveY = false;
		std::int32_t layer = -1;
		std::int32_t point = -1;
	};

	// One row of "add-band-auto-types": a band added within lowX..highX (display units, Hz)
	// gets this filter type.
	struct CBandAutoType
	{
		std::int32_t filterType = 0;
		std::int32_t lowX = 0;
		std::int32_t highX = 0;
	};
};

} // namespace zem

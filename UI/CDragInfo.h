#pragma once

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/CAreaRect.h"
#include "UI/CDragRecord.h"
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfoUpdateHandler.h"

#include <cstdint>

namespace zem {

class CView;

// The engine of one mouse drag, embedded in every dragging control: movement in window pixels,
// slowed down for fine adjustment, limited per axis, and endless either by holding the pointer
// at the start point (hidden, moved back after each step) or by wrapping it around the display
// edges. The accumulated values never depend on where the pointer is drawn. Main thread.
class CDragInfo : public CHIDInfoUpdateHandler
{
public:
	CDragInfo();
	~CDragInfo() override;
	CDragInfo(const CDragInfo&) = delete;
	CDragInfo& operator=(const CDragInfo&) = delete;

	// Begins (or restarts) a drag of the view. With a parent this drag follows the parent's
	// movement instead of the pointer. axis: 0 = x, 1 = y, for the one-axis operations.
	void start(CView* dragged, CDragInfo* parentDrag, int activeAxis, bool hide, bool restore);
	// Takes the pointer movement since the last update into every record.
	void update(bool usePrecision, bool useWindowScale);
	void stop();
	// Moves the pointer back to the start point (hiding it first when asked).
	void restoreCursorPosition();
	// Asks the window to wrap the pointer around the display edges; the jump is not counted.
	void wrapMouseCursor();
	// Moves the pointer to the centre of the rectangle (view area coordinates), the new start.
	void moveCursorToRectCenter(const CAreaRect& rect);
	double getDistanceFromStart() const;
	// The pointer in window pixels; (0, 0) without a view.
	void getPointerPosition(double& x, double& y) const;
	// Limits on the active axis; the steps are cut so that the running sums stay inside.
	void setLimits(double min, double max);
	// One limit on the active axis at the first record's position (a maximum when it is above
	// 0, else a minimum); positions are clamped. Returns that position.
	double clampAtCurrent();
	// Limits on both axes that keep the dragged item rectangle touching the area rectangle.
	void setLimitsFromRects(const CAreaRect& area, const CAreaRect& item);
	CDragRecord* addDragRecord();
	void freeDragRecords();
	CDragRecord* record(int index) const { return records[index]; }
	int recordCount() const { return records.count(); }

	void onCursorWarped() override;

	double stepScale = 0.0;
	bool hasMinX = false;
	bool hasMinY = false;
	bool hasMaxX = false;
	bool hasMaxY = false;
	double minX = 0.0;
	double minY = 0.0;
	double maxX = 0.0;
	double maxY = 0.0;
	CArray<CDragRecord*> records;
	CTarget<CGlobalSettings*> globalSettings;
	bool limitSteps = false;
	bool lockX = false;
	bool lockY = false;
	bool cursorHidden = false;
	bool restoreOnStop = false;
	bool isDragging = false;
	std::uint8_t axis = 0;
	double lastX = 0.0;
	double lastY = 0.0;
	CDragInfo* parent = nullptr;
	bool hideCursor = false;
	double startX = 0.0;
	double startY = 0.0;
	CView* view = nullptr;

private:
	void clearLimits();
	void resetRecords();
	void applySteps(CDragRecord& r) const;
	bool isTabletMode();
	// 1 without the settings object.
	double precisionFactor();
	void hideOnce();
	void moveToStart();
};

} // namespace zem

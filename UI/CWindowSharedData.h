#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Other/CImageBlit.h"
#include "UI/CHIDInfo.h"

#include <cstdint>

namespace zem {

class CColor;
class CImageLayer;
class CWindowRenderer;

// What the views of one window share (object "ui.window-shared-data"): the frame time, the
// pointer, the popup counter and the pool of prepared image layers. Main thread; the render
// threads only read prepared entries.
class CWindowSharedData : public CObject
{
public:
	static constexpr int kPoolPage = 2048;

	CWindowSharedData() = default;
	~CWindowSharedData() override;

	// An entry of the pool, taken from the free list (the pool grows by a page when empty).
	CImageBlit* takeImageBlit();
	// Every taken entry goes back to the free list at once.
	void recycleImageBlits();
	// Sets the entry up for the layer's encoded copy at the pixel scale; an encoded layer is
	// used as it is. Without a copy (too large) the entry draws nothing.
	void prepareImageBlit(CImageBlit& entry, CImageLayer& layer, const CColor& colour, bool opacityIsFinal,
		double opacity, double pixelScale);
	int takenCount() const { return m_takenCount; }

	// Hands a request to open a window from a run-time template under the owner view to the
	// window opener (".window-opener"); the opener holds it back while the object named by
	// waitForPath still exists. A missing opener is an error.
	[[nodiscard]] CErrorChain* openWindow(const CString& ownerName, const CString& windowTag,
		const CString& windowName, CAttrMap& params, const CString& waitForPath, bool showErrors);
	// Counted hiding (false) and showing (true) of the pointer: it shows again once the shows
	// balance the hides. A show too many is logged and still counted.
	void showCursor(bool show);
	int poolSize() const { return m_pages.count() * kPoolPage; }

	// The editor's windows in the order they registered. Registering twice keeps one entry;
	// removing one that is not registered does nothing.
	[[nodiscard]] CErrorChain* addWindow(CWindowRenderer* window);
	[[nodiscard]] CErrorChain* removeWindow(CWindowRenderer* window);
	const CArray<CWindowRenderer*>& getWindows() const { return m_windows; }
	void setMainWindow(CWindowRenderer* window) { m_mainWindow = window; }
	CWindowRenderer* getMainWindow() const { return m_mainWindow; }
	// The popup window open now and the view that opened it (full names: an object gone
	// since reads as none).
	void setPopup(CObject* opener, CWindowRenderer* popup);
	CObject* getPopupOpener() const;

	double frameTime = 0.0;
	CHIDInfo hidInfo;
	std::int32_t popupCounter = 0;

private:
	CArray<CWindowRenderer*> m_windows;
	CWindowRenderer* m_mainWindow = nullptr;
	CString m_popupOpener;
	CString m_popupWindow;

	struct CEntry
	{
		CImageBlit blit;
		CEntry* next;
	};
	CArray<CEntry*> m_pages;
	CEntry* m_free = nullptr;
	CEntry* m_taken = nullptr;
	CEntry* m_takenTail = nullptr;
	int m_takenCount = 0;
};

} // namespace zem

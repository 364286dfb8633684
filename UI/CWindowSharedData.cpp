#include "UI/CWindowSharedData.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CImageLayer.h"
#include "Platform/CX11Pointer.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"

#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowSharedData");

CWindowSharedData::~CWindowSharedData()
{
	for (CEntry* page : m_pages)
		CZemMemAllocator::free(page);
}

CImageBlit* CWindowSharedData::takeImageBlit()
{
	if (m_free == nullptr)
	{
		auto* page = static_cast<CEntry*>(CZemMemAllocator::allocateLarge(sizeof(CEntry) * kPoolPage));
		for (int i = kPoolPage - 1; i >= 0; --i)
		{
			new (&page[i]) CEntry{CImageBlit{}, m_free};
			m_free = &page[i];
		}
		m_pages.add(page);
	}
	CEntry* entry = m_free;
	m_free = entry->next;
	entry->next = m_taken;
	if (m_taken == nullptr)
		m_takenTail = entry;
	m_taken = entry;
	++m_takenCount;
	entry->blit = CImageBlit{};
	return &entry->blit;
}

void CWindowSharedData::recycleImageBlits()
{
	if (m_taken == nullptr)
		return;
	m_takenTail->next = m_free;
	m_free = m_taken;
	m_taken = m_takenTail = nullptr;
	m_takenCount = 0;
}

void CWindowSharedData::prepareImageBlit(CImageBlit& entry, CImageLayer& layer, const CColor& colour,
	bool opacityIsFinal, double opacity, double pixelScale)
{
	entry.pendingColour = &colour;
	entry.pendingOpacity = opacity;
	entry.pendingOpacityIsFinal = opacityIsFinal;
	CImageLayer* drawn = layer.isEncoded ? &layer : layer.getScaledLayer(pixelScale);
	if (drawn == nullptr)
	{
		entry.opacity = 0;
		return;
	}
	setupImageBlit(entry, *drawn, colour, opacityIsFinal, opacity);
}

CErrorChain* CWindowSharedData::openWindow(const CString& ownerName, const CString& windowTag,
	const CString& windowName, CAttrMap& params, const CString& waitForPath, bool showErrors)
{
	CWindowOpener* opener = nullptr;
	if (CErrorChain* error = findObjectChecked(CString(".window-opener"), opener))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(
		opener->queueOpen(ownerName, windowTag, windowName, params, showErrors, waitForPath), getFullName());
}

void CWindowSharedData::showCursor(bool show)
{
	CHIDInfo& pointer = hidInfo;
	if (show)
	{
		if (pointer.cursorHideCount <= 0)
		{
			char line[1280];
			const CString name = getFullName().toNarrow();
			if (name.isEmpty())
				std::snprintf(line, sizeof line, "%s", "ERROR: Number of cursor hide/show calls mismatch");
			else
				std::snprintf(line, sizeof line, "%s // %s", "ERROR: Number of cursor hide/show calls mismatch",
					name.c_str());
			writeLog(line);
		}
		--pointer.cursorHideCount;
	}
	else
		++pointer.cursorHideCount;
	if (pointer.cursorHideCount == 0 && pointer.isCursorHidden)
	{
		if (pointer.systemPointer != nullptr)
			pointer.systemPointer->show();
		pointer.isCursorHidden = false;
	}
	else if (pointer.cursorHideCount > 0 && !pointer.isCursorHidden)
	{
		if (pointer.systemPointer != nullptr)
			pointer.systemPointer->hide();
		pointer.isCursorHidden = true;
	}
}

CErrorChain* CWindowSharedData::addWindow(CWindowRenderer* window)
{
	for (CWindowRenderer* registered : m_windows)
		if (registered == window)
			return nullptr;
	m_windows.add(window);
	return nullptr;
}

CErrorChain* CWindowSharedData::removeWindow(CWindowRenderer* window)
{
	for (int i = 0; i < m_windows.count(); ++i)
		if (m_windows[i] == window)
		{
			m_windows.removeAt(i);
			break;
		}
	if (m_mainWindow == window)
		m_mainWindow = nullptr;
	return nullptr;
}

void CWindowSharedData::setPopup(CObject* opener, CWindowRenderer* popup)
{
	m_popupOpener = opener != nullptr ? opener->getFullName() : CString();
	m_popupWindow = popup != nullptr ? static_cast<CObject*>(popup)->getFullName() : CString();
}

CObject* CWindowSharedData::getPopupOpener() const
{
	return m_popupOpener.isEmpty() ? nullptr : findObject(m_popupOpener);
}

} // namespace zem

#include "UI/CWindowSharedData.h"

#include "Core/CZemMemAllocator.h"
#include "Other/CImageLayer.h"

namespace zem {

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

} // namespace zem

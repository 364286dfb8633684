#include "UI/CViewBasePlacement.h"

#include "Core/CErrorChain.h"
#include "UI/CLayoutGraph.h"
#include "UI/CViewArea.h"

namespace zem {

CViewBasePlacement::~CViewBasePlacement()
{
	deleteViewArea();
}

void CViewBasePlacement::deleteViewArea()
{
	zemDelete(m_viewArea);
	m_viewArea = nullptr;
}

CErrorChain* CViewBasePlacement::init()
{
	if (CErrorChain* error = CObject::init())
		return CErrorChain::passUp(error, "UI/CViewBasePlacement", __LINE__);
	isDebug = getAttrBool("debug");
	debugName = getFullName();
	// The nearest ancestor that is a view: a view tree may hold plain objects between views.
	// A window's top view ("is-root-view") starts a tree of its own, also below another view.
	m_parentPlacement = nullptr;
	const bool isRootView = getAttrBool("is-root-view");
	for (CObject* o = getParent(); !isRootView && o != nullptr && m_parentPlacement == nullptr; o = o->getParent())
		m_parentPlacement = dynamic_cast<CViewBasePlacement*>(o);
	m_rootPlacement = m_parentPlacement != nullptr ? m_parentPlacement->m_rootPlacement : this;
	m_isScrollable = getAttrBool("is-scrollable");
	m_isDecorative = getAttrBool("is-decorative");
	m_zOrder = getAttrInt("z-index") + (m_parentPlacement != nullptr ? m_parentPlacement->m_zOrder : 0);
	const bool inherited = m_parentPlacement != nullptr && m_parentPlacement->m_isDynamic;
	m_isDynamic = getAttrBool("is-dynamic") || (inherited && !getAttrBool("is-force-non-dynamic"));
	deleteViewArea();
	CViewArea* parentArea = m_parentPlacement != nullptr ? m_parentPlacement->m_viewArea : nullptr;
	m_viewArea = zemNew<CViewArea>(static_cast<CViewAreaUpdateHandler*>(this), parentArea, m_isScrollable);
	m_viewArea->initUnclipLevel(getAttrInt("unclip-level"));
	return nullptr;
}

CErrorChain* CViewBasePlacement::updateLayout()
{
	if (m_viewArea == nullptr)
		return nullptr;
	if (CErrorChain* error = m_viewArea->update())
		return CErrorChain::passUp(error, "UI/CViewBasePlacement", __LINE__, getFullName());
	return nullptr;
}

void CViewBasePlacement::invalidate()
{
	needsPrepare = true;
	if (m_viewArea != nullptr)
		m_viewArea->graph()->queueRepaint(m_viewArea);
}

double CViewBasePlacement::getEffectiveOpacity() const
{
	double product = m_opacity;
	for (const CViewBasePlacement* p = m_parentPlacement; p != nullptr; p = p->m_parentPlacement)
		product *= p->m_opacity;
	return product;
}

double CViewBasePlacement::getEffectiveDrawOpacity() const
{
	double product = m_drawOpacity;
	for (const CViewBasePlacement* p = m_parentPlacement; p != nullptr; p = p->m_parentPlacement)
		product *= p->m_drawOpacity;
	return product;
}

} // namespace zem

/*
 * Repeats the renderer's take-and-draw step until it returns false, and reports no error.
 */
#include "UI/CWindowRendererThread.h"

#include "UI/CWindowRenderer.h"

namespace zem {

CErrorChain* CWindowRendererThread::run()
{
	while (m_renderer.renderNextSector())
	{
	}
	return nullptr;
}

} // namespace zem

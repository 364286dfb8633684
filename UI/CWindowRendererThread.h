#pragma once

#include "Core/CWorkerThread.h"

namespace zem {

class CWindowRenderer;

// A render thread's job for one paint: takes sectors from the renderer's queue until none is
// left. Runs on a pool thread.
class CWindowRendererThread : public CWorkerThread
{
public:
	explicit CWindowRendererThread(CWindowRenderer& renderer) : m_renderer(renderer) {}
	[[nodiscard]] CErrorChain* run() override;

private:
	CWindowRenderer& m_renderer;
};

} // namespace zem

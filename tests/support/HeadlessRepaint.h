#pragma once

// The whole editor window repainted headless as its loop repaints it: everything invalidated,
// then render ticks until nothing is left to draw (at most 10 s), or for a number of ticks.
#include "Platform/CHeadlessWindow.h"
#include "UI/CSectorMap.h"
#include "UI/CWindowRenderer.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zem_test {

inline void repaintHeadless(zem::CWindowRenderer* renderer, int ticks = -1)
{
	auto* window = dynamic_cast<zem::CHeadlessWindow*>(renderer->nativeWindow);
	ASSERT_NE(window, nullptr);
	window->invalidate(0, 0, window->frame().width, window->frame().height);
	window->paintInvalidated();
	const int painted = renderer->paintCount;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	do
	{
		ASSERT_EQ("", takeText(renderer->onRenderTimer()));
		window->paintInvalidated();
	} while (--ticks != 0 &&
		!(ticks < 0 && renderer->paintCount >= painted + 2 && renderer->sectorMap != nullptr &&
			renderer->sectorMap->dirtySectors.isEmpty()) &&
		std::chrono::steady_clock::now() < deadline);
}

} // namespace zem_test

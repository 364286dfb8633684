#pragma once

#include "Core/CObjectEventBridgeHandler.h"

namespace zem {

class CUIEventBridge;

// The editor tree's event bridge ("ui:ui-event-bridge", the editor's top element): listeners
// below it get events raised on other threads on the thread that built it (the main thread).
class CStdEventBridge : public CObjectEventBridgeHandler
{
public:
	CStdEventBridge();
	~CStdEventBridge() override;
	CStdEventBridge(const CStdEventBridge&) = delete;
	CStdEventBridge& operator=(const CStdEventBridge&) = delete;

	// Events posted and not yet delivered are dropped first.
	[[nodiscard]] CErrorChain* deinit() override;

private:
	CUIEventBridge* m_bridge;
};

} // namespace zem

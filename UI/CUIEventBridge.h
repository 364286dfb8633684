#pragma once

#include "Core/CObjectEventBridge.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CObjectEventBridgeHandler;

// The editor's event bridge: events posted from any thread are delivered on the main loop (the
// host's run loop inside a plug-in, our own loop standalone), in posting order per thread.
// Posted copies wait in a process-wide table under their number; the loop is only told the
// number, so a bridge that is withdrawn meanwhile leaves nothing that could reach it.
class CUIEventBridge : public CObjectEventBridge
{
public:
	explicit CUIEventBridge(CObjectEventBridgeHandler* owner);
	~CUIEventBridge() override;
	CUIEventBridge(const CUIEventBridge&) = delete;
	CUIEventBridge& operator=(const CUIEventBridge&) = delete;

	[[nodiscard]] CErrorChain* postEvent(CAttrMap& params) override;
	void dropPosted(const CString& sender, const CString& event) override;
	// Drops the events posted and not yet delivered; later posts are discarded.
	void withdraw();
	bool isWithdrawn() const { return m_withdrawn.load(std::memory_order_acquire); }

	// The main loop's callback: delivers the copy of that number, if it is still waiting.
	static CErrorChain* handlePostedEvent(void* context, std::uint64_t number);
	// Copies waiting in the process-wide table, for every bridge.
	static int waitingCount();

private:
	CObjectEventBridgeHandler* m_owner;
	std::atomic<bool> m_withdrawn{false};
};

} // namespace zem

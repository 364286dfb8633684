#pragma once

// A host's UI run loop as a plug-in sees it: descriptors registered with handlers, polled on
// the host's own thread. It drives the main loop the way the VST3 adapter has the host do:
// the wake-up and timer descriptors run the loop's work, every descriptor the loop watches
// (an X connection) runs its watch; it follows the watches the loop adds and removes.
#include "Platform/CMainLoop.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace zem_test {

class CFakeHostRunLoop : public zem::CMainLoop::CWatchObserver
{
public:
	explicit CFakeHostRunLoop(zem::CMainLoop& loop) : m_loop(loop)
	{
		m_descriptors = {loop.wakeDescriptor(), loop.timerDescriptor()};
		for (int i = 0; i < loop.watchCount(); ++i)
			m_descriptors.push_back(loop.watchedDescriptor(i));
		loop.setWatchObserver(this);
	}
	~CFakeHostRunLoop() override { m_loop.setWatchObserver(nullptr); }
	CFakeHostRunLoop(const CFakeHostRunLoop&) = delete;
	CFakeHostRunLoop& operator=(const CFakeHostRunLoop&) = delete;

	void onDescriptorWatched(int fd) override { m_descriptors.push_back(fd); }
	void onDescriptorUnwatched(int fd) override
	{
		m_descriptors.erase(std::remove(m_descriptors.begin(), m_descriptors.end(), fd), m_descriptors.end());
	}
	int registeredCount() const { return static_cast<int>(m_descriptors.size()); }

	// Runs the host's loop until done, for seconds at most (false then).
	bool runUntil(const std::function<bool()>& done)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done())
		{
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
			if (left.count() <= 0)
				return false;
			std::vector<pollfd> polled;
			for (int fd : m_descriptors)
				polled.push_back(pollfd{fd, POLLIN, 0});
			if (poll(polled.data(), polled.size(), static_cast<int>(std::min<long>(left.count(), 100))) <= 0)
				continue;
			for (const pollfd& entry : polled)
			{
				if ((entry.revents & POLLIN) == 0)
					continue;
				if (entry.fd == m_loop.wakeDescriptor() || entry.fd == m_loop.timerDescriptor())
					m_loop.processReady();
				else
					m_loop.processDescriptor(entry.fd);
			}
		}
		return true;
	}

private:
	zem::CMainLoop& m_loop;
	std::vector<int> m_descriptors;
};

} // namespace zem_test

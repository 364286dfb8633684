#pragma once

#include "Audio/CAudioThread.h"

namespace zem {

// Marks the calling thread as the audio thread for the scope: parameter writes made from it
// never wait for a lock (a value that finds one held waits for the main thread's next run).
class CAudioThreadScope
{
public:
	CAudioThreadScope() : m_wasAudioThread(CAudioThread::isCurrent()) { CAudioThread::mark(true); }
	~CAudioThreadScope() { CAudioThread::mark(m_wasAudioThread); }
	CAudioThreadScope(const CAudioThreadScope&) = delete;
	CAudioThreadScope& operator=(const CAudioThreadScope&) = delete;

private:
	bool m_wasAudioThread;
};

} // namespace zem

#pragma once

#include "Core/CObject.h"
#include "Core/CUnfairLock.h"

namespace zem {

// The audio environment of an instance: sample rate and processing state.
class CAudioEnv : public CObject
{
public:
	// The engine sets the host's rate and the flag under the lock.
	CUnfairLock& getLock() { return m_lock; }
	double getSampleRate() const { return m_sampleRate; }
	bool isProcessingActive() const { return m_isProcessingActive; }

private:
	CUnfairLock m_lock;
	double m_sampleRate = 44100.0;
	bool m_isProcessingActive = false;
};

} // namespace zem

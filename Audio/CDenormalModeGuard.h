#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace zem {

// Flush-to-zero and denormals-are-zero for the scope on the calling thread, the caller's mode
// restored at its end: denormal numbers in filter and envelope states would cost the audio
// thread many times the usual time per sample. No system call: the mode is a register.
class CDenormalModeGuard
{
public:
#if defined(__x86_64__) || defined(__i386__)
	// MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
	static constexpr std::uint32_t kModeBits = 0x8040;

	CDenormalModeGuard() : m_saved(_mm_getcsr())
	{
		m_isChanged = (m_saved & kModeBits) != kModeBits;
		if (m_isChanged)
			_mm_setcsr(m_saved | kModeBits);
	}
	~CDenormalModeGuard()
	{
		if (m_isChanged)
			_mm_setcsr(m_saved);
	}
	static std::uint32_t currentMode() { return _mm_getcsr() & kModeBits; }
#elif defined(__aarch64__)
	// FPCR: flush-to-zero (bit 24), which covers inputs and outputs.
	static constexpr std::uint64_t kModeBits = std::uint64_t(1) << 24;

	CDenormalModeGuard()
	{
		asm volatile("mrs %0, fpcr" : "=r"(m_saved));
		m_isChanged = (m_saved & kModeBits) == 0;
		if (m_isChanged)
		{
			const std::uint64_t mode = m_saved | kModeBits;
			asm volatile("msr fpcr, %0" ::"r"(mode));
		}
	}
	~CDenormalModeGuard()
	{
		if (m_isChanged)
			asm volatile("msr fpcr, %0" ::"r"(m_saved));
	}
	static std::uint64_t currentMode()
	{
		std::uint64_t mode = 0;
		asm volatile("mrs %0, fpcr" : "=r"(mode));
		return mode & kModeBits;
	}
#else
	static constexpr std::uint32_t kModeBits = 0;
	static std::uint32_t currentMode() { return 0; }
#endif
	CDenormalModeGuard(const CDenormalModeGuard&) = delete;
	CDenormalModeGuard& operator=(const CDenormalModeGuard&) = delete;

private:
#if defined(__x86_64__) || defined(__i386__)
	std::uint32_t m_saved = 0;
#elif defined(__aarch64__)
	std::uint64_t m_saved = 0;
#endif
	bool m_isChanged = false;
};

} // namespace zem

#pragma once

namespace zem {

// The FFT library (FFTW, double and single precision). Its planners are shared by every
// thread that builds a transform, so they are made thread-safe once, before any instance
// exists.
class CFFTKit
{
public:
	static void init();
	static bool isInitialised();
};

} // namespace zem

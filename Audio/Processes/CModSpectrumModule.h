#pragma once

#include "Audio/CAudioModule.h"

#include <cstdint>

namespace zem {

class CAudioEnv;
class CAudioVizCollector;
class CAudioVizData;
class CAudioVizEntry;
class CMIRVOFFTPlan;
class CModSpectrumFrame;
struct CSpectrumHop;

// Spectrum analyser of one channel: overlapping windowed frames of N = 2^order samples through a
// real FFT, one or two running magnitude spectra (real-time average, maximum, average, real-time
// maximum, real-time deviation), published as spectrum packets once per display frame. Writes
// no audio. Audio thread; plan, buffers and packets of a frame size come from a pooled
// CModSpectrumFrame, made off the audio thread. With analysesOffThread the audio thread only
// windows each hop into the frame's ring; the frames' worker transforms, averages and fills the
// packets in the same order, and the audio thread publishes them at its next block.
class CModSpectrumModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyBlockSize = 0,
		kKeyWindow = 1,
		kKeyOverlap = 2,
		kKeyAvgTime = 3,
		kKeyType = 4,
		kKeyReset = 5,
		kKeySecType = 6,
		kKeySecEnable = 7,
		kKeyCount = 8,
	};
	enum : std::int32_t
	{
		kTypeRealTimeAverage = 0,
		kTypeMax = 1,
		kTypeAverage = 2,
		kTypeRealTimeMax = 3,
		kTypeRealTimeSigma = 4,
	};
	static constexpr std::int32_t kMinOrder = 6;
	static constexpr std::int32_t kMaxOrder = 16;

	// One running spectrum and its mean (the deviation's), with the frames it accumulated.
	struct CSpectrum
	{
		double* values = nullptr;
		double* mean = nullptr;
		std::int32_t frames = 0;
	};

	~CModSpectrumModule() override;

	void regModuleParams() override;
	void init() override;
	void reset() override;
	void updateParams() override;
	void process() override;

	// The window of index 0 … 3 over n samples, scaled to sum to about √2.
	static void fillWindow(std::int32_t index, double* w, std::int32_t n);
	// The frames' worker (or the holder where none runs): the hop's samples into the ring, the
	// transform, magnitudes and analyses into the frame's spectra, and the hop's packets filled.
	static void analyseHop(CModSpectrumFrame& frame, CSpectrumHop& hop);
	// Not the audio thread: waits until the worker has finished the hops given to it, at most
	// `seconds`, and publishes their packets; whether all were.
	bool finishHops(double seconds);

	CParamSlot params[kKeyCount];
	// Settings as stored.
	std::int32_t order = 11;
	std::int32_t N = 2048;
	std::int32_t K = 1025;
	std::int32_t windowIndex = 0;
	double hopFraction = 0.5;
	double avgTime = 0.3;
	std::int32_t type = 0;
	std::int32_t secType = 0;
	bool secEnable = false;
	// Timing.
	std::int32_t hop = 1024;
	std::int32_t countdown = 1024;
	std::int32_t writePos = 0;
	double C1 = 0.0;
	double C2 = 0.0;
	std::int32_t framesPerDisplay = 0;
	std::int32_t frameCounter = 0;
	double clock = 0.0;
	double resetTime = 0.0;
	// Set by the owning terminal: frames of new sizes are made by the frames' worker.
	bool makesFramesOffThread = false;
	// Set by the owning terminal: outside set-up and offline processing, the transforms run on
	// the frames' worker.
	bool analysesOffThread = false;
	// The frame's spectra are the worker's (hops were given to it since it last handed back).
	bool spectraWithWorker = false;
	// A restart for the worker to apply with the next hop it gets.
	bool restartPending = false;
	// The hop being filled: its slot taken (hopOpened), null while the worker's ring is full;
	// samples in it; hops dropped since the last one given.
	bool hopOpened = false;
	CSpectrumHop* openHop = nullptr;
	std::int32_t hopFill = 0;
	bool followsGap = false;
	// Hops not analysed because the worker's ring was full.
	std::int64_t droppedHops = 0;
	// The frame of the current size (null while it is being made) and its plan and buffers.
	CModSpectrumFrame* frame = nullptr;
	CMIRVOFFTPlan* plan = nullptr;
	double* ring = nullptr;
	double* window = nullptr;
	double* magnitudes = nullptr;
	CSpectrum primary;
	CSpectrum secondary;
	// Visualisation.
	CAudioEnv* env = nullptr;
	CAudioVizCollector* vizCollector = nullptr;
	CAudioVizEntry* primaryEntry = nullptr;
	CAudioVizEntry* secondaryEntry = nullptr;
	std::int64_t skippedPackets = 0;

private:
	void retime();
	bool preparesInPlace() const;
	bool takeFrame();
	void startFrames();
	bool analysesInPlace() const;
	void analyseInPlace(bool publishes);
	void appendToHop(const double* samples, std::int32_t count);
	void queueHop(bool publishes);
	void publishFinished();
	void takeSpectraBack();
	double timeSpanOf(std::int32_t analysis) const;
	void transform();
	void windowInto(double* samples) const;
	void analyse(CSpectrum& spectrum, std::int32_t analysis);
	// Stream 0 is the primary spectrum, 1 the secondary.
	void publish(std::int32_t stream);
	void describeHop(CSpectrumHop& hop, bool publishes) const;
	CAudioVizData* takePacket(CAudioVizEntry* entry);
	double envTime() const;
};

} // namespace zem

#pragma once

#include "Audio/CAudioModule.h"

#include <cstdint>

namespace zem {

class CAudioEnv;
class CAudioVizCollector;
class CAudioVizData;
class CAudioVizDataPool;
class CAudioVizEntry;
class CString;

// A module that measures its input in display frames and publishes one packet per frame to its
// visualisation stream. The frame rate is fixed ("fps" of the definition) or follows the rate
// the editor asks for; the clock counts the samples accumulated. Packets come from a pool made
// with the module, so publishing never allocates. Audio thread, except construction.
class CModStatsModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyUseBias = 4,
		kKeyRelease = 5,
		kKeyPeakGain = 6,
		kKeyRmsTime2 = 7,
		kKeyRelease2 = 8,
		kKeyUseTime2 = 9,
		kKeyUseEbu128 = 10,
		kKeyCount = 11,
	};
	static constexpr double kDefaultFrameRate = 30.0;
	// The hub never asks for more frames per second than this.
	static constexpr double kMaxFrameRate = 144.0;
	static constexpr std::int32_t kMinFrameLength = 32;

	CModStatsModule() = default;
	~CModStatsModule() override;

	void process() override;

	// Re-reads the statistics set-up after a timing or mode change.
	virtual void setupStats() = 0;
	// Runs the statistics over samples [start, start + count) of the block.
	virtual void accumulateStats(std::int32_t start, std::int32_t count) = 0;
	// A filled packet from the pool, or null when none can be had.
	virtual CAudioVizData* createVizData() = 0;
	// The packet of a frame, its header written, to the stream (a module whose statistics run
	// elsewhere hands it over to be filled first).
	virtual void sendVizData(CAudioVizData* packet);

	// The rate of an "fps" text: empty follows the environment (fixed false); a text that is not
	// a positive number gives 30.
	static double parseFrameRate(const CString& fps, bool* fixed);
	// nearest(fs / rate), made even, at least 32 samples.
	static std::int32_t frameLengthFor(double sampleRate, double frameRate);

	// Set-up from the owner: environment, collector and entry (the process acquires the entry on
	// the main thread), the frame rate; the packet pool on first use. Tests set these fields
	// themselves for a module without an owner.
	void initFrameRate(const CString& fps);
	void ensurePool(std::int32_t count, CAudioVizData* (*make)(void*));
	// Packets a module keeps: four host blocks of up to 100 ms each at the highest frame rate.
	std::int32_t poolSizeFor() const;

	// Frame state.
	double frameRate = kDefaultFrameRate;
	bool hasFixedRate = false;
	std::int32_t frameLength = 0;
	std::int32_t frameCountdown = 0;
	double clock = 0.0;
	bool isSetUp = false;
	CAudioEnv* env = nullptr;
	CAudioVizCollector* vizCollector = nullptr;
	CAudioVizEntry* vizEntry = nullptr;
	CAudioVizDataPool* pool = nullptr;
	// Frames that found no packet to publish in.
	std::int64_t skippedFrames = 0;
	CParamSlot params[kKeyCount];

protected:
	void regStatsParams();
	// The frame length from the stored rate and the clock from the environment's time.
	void restartFrames();
	void publish();
	// A free packet of the pool; when all are out, the stream's oldest queued packet is taken
	// back first (a full queue drops its oldest).
	CAudioVizData* takePacket();
};

} // namespace zem

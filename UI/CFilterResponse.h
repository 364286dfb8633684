#pragma once

#include "Core/CBuffer.h"
#include "Core/CObject.h"
#include "Core/CWorkerThread.h"

#include <atomic>
#include <cstdint>

namespace zem {

struct CAudioFilterStage;

// Magnitude responses of the key filter bands on the response graph's logarithmic grid. All of it
// runs on the main thread; only long FIR stages spread onto worker threads, inside a call that
// returns when they are done.
class CFilterResponse : public CObject
{
public:
	// cos/sin of ω and 2ω per grid point: recursive stages of every filter reuse them until the grid
	// changes. Main thread only.
	struct CTrigTables
	{
		CBuffer<double> cosW;
		CBuffer<double> sinW;
		CBuffer<double> cos2W;
		CBuffer<double> sin2W;
		std::int32_t pointCount = 0;
		double startAngle = 0.0;
		double angleRatio = 0.0;
		// How often the tables were recomputed (lets a test see the cache work).
		std::int32_t recomputeCount = 0;

		void update(std::int32_t n, double w0, double ratio);
	};

	// One FIR evaluation, shared by the calling thread and the workers; lives in evaluateStage.
	// Chunk boundaries depend only on n, so the result is the same bit for bit whoever takes them.
	struct CFIRJob
	{
		static constexpr std::int32_t kChunkCount = 32;
		std::atomic<std::int32_t> nextChunk{0};
		const double* coefficients = nullptr;
		std::int32_t coefficientCount = 0;
		double* power = nullptr;
		double* levels = nullptr;
		double startAngle = 0.0;
		double angleRatio = 1.0;
		std::int32_t pointCount = 0;
		bool isFirstStage = true;

		// Any thread. Evaluates the next chunk; false when none was left.
		bool processChunk();
		static void chunkRange(std::int32_t chunk, std::int32_t n, std::int32_t& lo, std::int32_t& hi);
	};

	// Pool job: drains the chunks of a CFIRJob. Runs on a worker thread.
	class CFIRThread : public CWorkerThread
	{
	public:
		explicit CFIRThread(CFIRJob& firJob) : job(&firJob) {}
		[[nodiscard]] CErrorChain* run() override;
		CFIRJob* job;
	};

	[[nodiscard]] virtual CErrorChain* onSampleRateChange() { return nullptr; }

	// Main thread. Writes (first stage) or accumulates |H|² and its level in dB at n grid points
	// ω0·r^k. Stages other than FIR, first order (M = 2) and second order (M = 3) write nothing.
	void evaluateStage(const CAudioFilterStage* stage, double* power, double* levels, std::int32_t n, bool isFirstStage,
		double startAngle, double angleRatio);

	// Worker threads for an FIR stage on a machine with `processors` processors.
	static int firWorkerLimit(int processors);
	// FIRs shorter than this run on the calling thread alone: waking workers costs more.
	static constexpr std::int32_t kShortFIR = 64;
	// Worker count for FIR stages; negative: by the machine's processors. Tests pin it.
	int firWorkerOverride = -1;

	CTrigTables trigTables;

private:
	void evaluateFIR(const CAudioFilterStage& stage, double* power, double* levels, std::int32_t n, bool isFirstStage,
		double startAngle, double angleRatio);
};

} // namespace zem

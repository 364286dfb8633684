#pragma once

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CObject.h"
#include "Core/CPtrList.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "Core/CWorkerThread.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "UI/CLevelMeterListenerOwner.h"
#include "UI/CSampleRateMonitor.h"
#include "UI/CWindowSharedData.h"
#include "UI/CUIParamUpdateHandler.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioFilterChain;
class CAudioFilterGen;
class CUIParam;
struct CAudioFilterStage;

// Magnitude responses of the key filter bands on the response graph's logarithmic grid. All of it
// runs on the main thread; only long FIR stages spread onto worker threads, inside a call that
// returns when they are done.
//
// The graph sets the grid (setRange), reads the curves and redraws on "update". Curves are computed
// lazily and only when stale: a change marks just the filters it affects.
class CFilterResponse : public CObject, public CUIParamUpdateHandler, public CLevelMeterListenerOwner
{
public:
	// One filter's curves; the buffers are the graph's to read until the next recomputation.
	struct CFilterCurve
	{
		bool dirty = true;
		bool weightedDirty = false;
		double lastDataTime = 0.0;
		double activityTime = 0.0;
		double weight = 1.0;
		CBuffer<double> power;
		CBuffer<double> levels;
		CBuffer<double> weighted;
	};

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

	CFilterResponse();
	~CFilterResponse() override;

	// Main thread. Reads the attributes and binds the generator arrays.
	[[nodiscard]] CErrorChain* init() override;
	// Main thread. Collects the level-meter listeners.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Main thread ("sample-rate-change", the monitor's "update"): every curve is stale.
	[[nodiscard]] virtual CErrorChain* onSampleRateChange(); ZEM_HANDLER_LINE(onSampleRateChange)

	void onRegisterUIParam(CUIParam* uiParam) override;
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;
	bool isRawData() override { return true; }
	void onBandLevel(std::int32_t listenerIndex, std::int32_t band, double time) override;

	// Main thread. The graph's grid: point k at minFreq·r^k, r = (maxFreq/minFreq)^(1/(points−1)).
	void setRange(std::int32_t points, double lowest, double highest);
	// Main thread. The monitor's processing rate, 44100 while it is unknown or there is no monitor.
	double getSampleRate();

	std::int32_t getCurveCount() const { return curves.count(); }
	// Main thread. Null for an unknown filter or an empty curve.
	const CBuffer<double>* getCurve(std::int32_t index);
	const CBuffer<double>* getSummaryCurve(bool excludeLast);
	const CBuffer<double>* getWeightedCurve(std::int32_t index);
	CFilterCurve* getCurveRecord(std::int32_t index) { return index >= 0 && index < curves.count() ? curves[index] : nullptr; }

	// Grid of `points` points from lowest to highest at rate fs: start angle, ratio, and the length
	// L that stays below half the rate. 0 (no grid) for fewer than 2 points, a range without
	// 0 < lowest < highest, or a grid that starts above half the rate.
	static std::int32_t gridLength(std::int32_t points, double lowest, double highest, double fs, double& startAngle,
		double& angleRatio);
	// Evaluates a designed chain into power and levels on that grid. centreFreq > 0 puts the exact
	// response at that frequency on the nearest grid point. No stage: a flat 0 dB curve.
	// 20·log10(√power·w + 1 − w) per point: the curve as much as a band level of w lets through.
	// Empty for a weight of 0.99 or more (the plain curve shows).
	static void weightCurve(const CBuffer<double>& power, double weight, CBuffer<double>& weighted);
	void evaluateChain(const CAudioFilterChain& chain, std::int32_t points, double lowest, double highest, double fs,
		double centreFreq, CBuffer<double>& power, CBuffer<double>& levels);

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

	// Main thread. The editor's frame time (0 without shared window data): band activity is
	// measured in it.
	double frameTime();

	CTrigTables trigTables;
	// The graph sets it when the set of curves it sums changes.
	bool summaryDirty = true;
	double inactiveTimeout = 0.0;

private:
	void updateFilterCount();
	void setCurveCount(std::int32_t count);
	// What computeCurve designs from: a filter's values (and points), an empty curve, or nothing
	// to do (a generator array that does not resolve keeps the curve as it was).
	enum class CDesignInput
	{
		kDesign,
		kEmpty,
		kKeep,
	};
	void computeCurve(std::int32_t index);
	CDesignInput generatorInput(std::int32_t index, CArray<double>& values, const CAudioFilterGen*& generator);
	CDesignInput splineInput(std::int32_t index, CArray<double>& values, const double*& points,
		const CAudioFilterGen*& generator);
	void recomputeIfDirty(CFilterCurve& curve, std::int32_t index);
	void markAllDirty();
	void notifyUpdate();
	void logNamed(const char* message);

	std::int32_t filterCount = 1;
	CUIParam* filterCountParam = nullptr;
	CTreeMap<CString, std::int32_t> valueIndexByName;
	CPtrList<CFilterCurve> curves;
	CUIParam* filterTypeParam = nullptr;
	CTarget<CAudioFilterGenArray*> genArray;
	CTarget<CAudioFilterGenArray*> genArrayPoints;
	CArray<bool> splineFlags;
	double maxFreq = 1.0;
	double minFreq = 0.1;
	CArray<CUIParam*> valueParams;
	std::int32_t pointCount = 0;
	CStringList splineFilters;
	CTarget<CSampleRateMonitor*> sampleRateMonitor;
	CBuffer<double> summary;
	CTarget<CWindowSharedData*> windowSharedData;

	void evaluateFIR(const CAudioFilterStage& stage, double* power, double* levels, std::int32_t n, bool isFirstStage,
		double startAngle, double angleRatio);
};

} // namespace zem

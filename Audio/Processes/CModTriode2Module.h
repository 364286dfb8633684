#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/Processes/CAlphaEnvelope.h"
#include "Audio/Processes/CCostOptimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zem {

struct CAudioChannelSource;

// One channel of the triode stage: three one-pole states (cathode A, anode supply B,
// intersection C), a power-law plate current clipped at cut-off and at the supply, and the
// output B - C. The rest state for silence is searched by downhill simplex whenever the settings
// it depends on change.
// With a second input (the compressor's gain) the stage applies the gain to its drive and
// lets the gain, weighted by the tracked output level, scale the plate current through two
// envelopes. Audio thread (updateParams and process). Inside a graph the rest state is searched
// off the audio thread (CModTriode2Preparer): the stage takes the result over at a block start
// and passes its drive on until then; a module driven on its own, or one whose environment asks
// for work in place (offline processing, the engine's set-up), searches in updateParams.
class CModTriode2Module : public CAudioModule, public CCostOptimizer<CModTriode2Module, 3>
{
public:
	// What the rest state depends on.
	struct CRestSettings
	{
		double P = 0.0;
		double Vb = 0.0;
		double G1 = 0.0;
		double G3 = 0.0;
		double k1 = 0.0;
		double k2 = 0.0;
		double k3 = 0.0;
		double halfOverP = 0.0;
		double halfOverVb = 0.0;
		bool operator==(const CRestSettings&) const = default;
	};
	struct CRestResult
	{
		double A0 = 0.0;
		double B0 = 0.0;
		double C0 = 0.0;
		double runawayLimit = 0.0;
		bool isStable = false;
	};

	enum : std::int32_t
	{
		kKeyOutGain = 0,
		kKeyOutInv = 1,
		kKeyPower = 2,
		kKeyGridBias = 3,
		kKeyFreq1 = 4,
		kKeyGain1 = 5,
		kKeyFreq2 = 6,
		kKeyFreq3 = 7,
		kKeyGain3 = 8,
		kKeyMakeUp = 9,
		kKeyCount = 10,
	};
	static constexpr double kUnboundOutGain = 1.0;
	static constexpr bool kUnboundOutInv = false;
	static constexpr double kUnboundPower = 200.0;
	static constexpr double kUnboundGridBias = 7.0;
	static constexpr double kUnboundFreq1 = 1000.0;
	static constexpr double kUnboundGain1 = 1.0;
	static constexpr double kUnboundFreq2 = 22000.0;
	static constexpr double kUnboundFreq3 = 5.1;
	static constexpr double kUnboundGain3 = 1.0;
	static constexpr double kUnboundMakeUp = 1.0;
	// The compressor's gain scales the plate current through a factor that grows with the output
	// level once the gain stands above 1, as a feedback envelope's does for a while after a
	// release much faster than its attack. The factor raises the output level, which raises the
	// factor: unbounded, that loop runs up to the supply within some 50 ms. On music the factor
	// stays below 1.08 (drums under feedback at any attack and release); held at this bound the
	// loop can no longer feed itself and adds a few decibels at most. A bound of 1.6 let some
	// 9 dB more through at a threshold raised by 20 dB, 30 dBFS at one raised by 34 dB.
	static constexpr double kMaxPlateFactor = 1.1;
	// Where an upper, unstable rest point exists, the cathode state is held at this share of it
	// (see holdStates).
	static constexpr double kCathodeHoldShare = 0.95;
	// The plate current's drive term D (1 where the grid drive equals the cathode state) passes its
	// value at rest by at most this: one grid bias more of swing brings the grid to the cathode,
	// where it conducts and the drive goes no further. The stage saturates there like a valve:
	// 28 dB more drive adds under 1 dB. Without it the power law swelled the peaks of one polarity
	// without end: the compressor's output gain, which sits in front of the stages, drove them up
	// to their supply and their make-up gains (set for a small signal's loss) took that up to
	// 37 dB over the same without vintage (+58 dBFS). Bounded, the cathode loop can no longer reach
	// its unstable rest point either. Music at ordinary levels never gets there: the factory
	// programs render as without it.
	static constexpr double kGridConductionSwing = 1.0;
	static constexpr double kSearchTolerance = 1e-8;
	// A grid bias nearer 0 than this is taken as this (0.5/Vb stays finite).
	static constexpr double kMinGridBias = 1e-9;
	// A search result whose cost is above this is no rest state (no fixed point exists).
	static constexpr double kMaxRestCost = 1e-9;

	~CModTriode2Module() override;

	void regModuleParams() override;
	void updateParams() override;
	void reset() override;
	void process() override;
	bool pollPrepared() override;
	// A stage that served the channel in the group it left: its running states go on here, with
	// its rest state (the one a search of the same settings finds: no search then) and any
	// fade-in or level return it was in. The stage shapes on as after a relink.
	void carryStateFrom(const CAudioModule& donor) override;
	// Taken away: both channels go on from the mid's states from sample `at` (the second stage
	// takes them over there in its process); set: the mid keeps the left channel's states and the
	// side's stage comes in afresh from sample `at`.
	void recodePairWith(CAudioModule& second, bool toMidSide, std::int32_t at) override;

	// Any thread: the rest state for `settings`, searched with this module as scratch space (its
	// settings and states are overwritten).
	CRestResult solveRestState(const CRestSettings& settings);
	// The settings of the present coefficients.
	CRestSettings restSettings() const;
	// Test hook: searches run so far on a thread marked as the audio thread.
	static std::int32_t audioThreadSearches();

	// Smoothing factors and envelopes for the sample rate.
	void setupCoefficients(double rate);
	// The cost of a point (a, b, c) as a rest state; leaves the states as after one step from it.
	double cost(const double (&point)[3]);
	// One sample with the second input's gain g.
	double stepWithGain(double x, double g) { return stepWithGainAt(x, g, e1); }
	// One sample with the gain g, the plate current following the output level `level` (e1, or the
	// level returning after a relink).
	double stepWithGainAt(double x, double g, double level);
	// One sample without a second input.
	double step(double x)
	{
		advanceHeld(drivenCurrent(x));
		return B - C;
	}
	// The plate current for grid drive x at the present cathode and supply states, unbounded (the
	// rest search's: a rest lies within the bound).
	double plateCurrent(double x) const { return plateCurrentAt(x, A, B); }
	// The plate current of the running stage: the grid drive bounded where the grid conducts.
	double drivenCurrent(double x) const { return plateCurrentAt(x, A, B, conductionDrive()); }
	// The drive term D at which the grid conducts: one grid bias beyond the rest's, where the grid
	// reaches the cathode (see kGridConductionSwing).
	double conductionDrive() const { return kGridConductionSwing + std::max(0.0, 2.0 * (Vb - A0) * halfOverVb); }
	// The plate current for grid drive x at cathode a and supply b, the drive term at most dMax.
	double plateCurrentAt(double x, double a, double b, double dMax = std::numeric_limits<double>::infinity()) const
	{
		const double uD = (x - a + Vb) * halfOverVb;
		const double uH = (P - a - b) * halfOverP;
		const double D = std::min(std::fabs(uD) + uD, dMax);
		const double H = std::fabs(uH) + uH;
		return D * std::sqrt(D) * H * ((H - 3.0) * H + 3.0);
	}
	// Whether the last search found a stable rest state; without one the stage passes its drive on.
	bool hasRestState() const { return isStable; }
	// Log lines written so far about failed searches (one per process at most).
	static std::int32_t searchFailureLogs();
	// Samples so far (all stages of the process) at which the plate factor was held at
	// kMaxPlateFactor, and at which a state was held within its bounds (see holdStates).
	static std::int64_t loopBoundSamples();
	static std::int64_t heldStateSamples();

	CParamSlot params[kKeyCount];
	double P = kUnboundPower;
	double Vb = kUnboundGridBias;
	double f1 = kUnboundFreq1;
	double G1 = kUnboundGain1;
	double f2 = kUnboundFreq2;
	double f3 = kUnboundFreq3;
	double G3 = kUnboundGain3;
	bool outInv = kUnboundOutInv;
	double outGain = kUnboundOutGain;
	double outFactor = 1.0;
	double k1 = 0.0;
	double k2 = 0.0;
	double k3 = 0.0;
	double kp = 0.0;
	double halfOverP = 0.0;
	double halfOverVb = 0.0;
	double A = 0.0;
	double B = 0.0;
	double C = 0.0;
	double A0 = 0.0;
	double B0 = 0.0;
	double C0 = 0.0;
	double ps = 0.0;
	CAlphaEnvelope E1;
	CAlphaEnvelope E2;
	double e1 = 0.0;
	CSimplex simplex;
	bool isStable = false;
	double runawayLimit = 0.0;
	CAudioChannelSource* secondInput = nullptr;
	// Set by the owning terminal: the search runs on the preparer's thread.
	bool searchesOffThread = false;
	// The settings whose result the module holds (or waits for).
	CRestSettings restKey;
	bool hasRestKey = false;
	bool isPrepared = true;
	bool isJustPosted = false;
	std::int32_t ticket = -1;
	// Samples left of the fade from the passed-on drive to the stage once its first rest state
	// arrives, and the fade's length.
	std::int32_t fadeInLeft = 0;
	bool hasPassedDrive = false;
	// Samples the intersection state has followed the supply state since the stage came in while
	// the signal played, or -1 once its own corner rules (see warmStep).
	std::int32_t warmedSamples = -1;
	// Samples of silence a stage that joined a playing stream may still wait for the signal
	// before its fade and warm-up start (a new oversampling chain delivers silence over its
	// latency).
	std::int32_t onsetWait = 0;
	// The length of the fade from the drive under way (fadeInLeft of it are left).
	std::int32_t fadeLength = 0;
	// The first block since the module was made or reset is still to come.
	bool isFirstBlock = true;
	bool joinedPlayingStream = false;
	// The stage has shaped since it was made or reset: a relink (a new oversampling rate) keeps
	// its states, which are voltages, a power and two envelopes' gains, the same at any rate, and
	// it shapes on with its last rest state while the new rate's is searched.
	bool isRunning = false;
	// The rate the stage last shaped at (0 before it shaped).
	double shapedRate = 0.0;
	// After a relink to another rate the output level's hold on the plate current returns from
	// the level held at the relink over kLevelReturnSeconds (see startLevelReturn): the samples
	// left, the length and the held level.
	std::int32_t levelReturnLeft = 0;
	std::int32_t levelReturnLength = 0;
	double heldLevel = 0.0;
	static constexpr double kLevelReturnSeconds = 0.3;
	static constexpr double kReturnBand = 0.06;
	// The make-up the compressor's gain is made up with (key "makeup"). At a change of the curve
	// it moves with the gain: the gain the stage takes steps by the make-up's inverse at the
	// change's sample while the drive, which the make-up already holds, goes on. The plate factor
	// would follow that step within its envelope's 2 ms, and where the reduction deepens it falls
	// far, shifting the plate current's mean (its quiescent part too) faster than the intersection
	// state follows: the output carried the shift as an offset louder than the signal, 3 to 6 dB
	// over the settled levels in the first 50 ms. So from a make-up change the plate factor goes
	// over from the one in force to the gain's own within kLevelReturnSeconds.
	double makeUp = kUnboundMakeUp;
	std::int32_t factorReturnLeft = 0;
	std::int32_t factorReturnLength = 0;
	double heldFactor = 1.0;

private:
	struct CRunningStates
	{
		double A, B, C, ps;
		CAlphaEnvelope E1, E2;
		double e1;
	};
	// How process shapes a block: passing the drive on while the first rest state is searched or
	// when there is none, fading in, or shaping with or without the compressor's gain.
	enum : std::int32_t
	{
		kPathWaitForRest = 0,
		kPathPassDrive = 1,
		kPathFadeIn = 2,
		kPathShapeWithGain = 3,
		kPathShapeAlone = 4,
	};
	// What a stage hands over to the other stage of a pair taken away: its running states and
	// the level return it is in.
	struct CHandOver
	{
		CRunningStates running;
		std::int32_t levelReturnLeft, levelReturnLength;
		double heldLevel;
	};
	// The pair taken away in this block: the sample at which this stage hands its states over
	// to `pairReceiver` (they wait in handOver) or takes over those of `pairDonor` (-1: none).
	// Set at the block's start by recodePairWith, done by the end of the block's process.
	std::int32_t handOverAt = -1;
	CModTriode2Module* pairReceiver = nullptr;
	CModTriode2Module* pairDonor = nullptr;
	CHandOver handOver{};
	bool hasHandOver = false;
	// At handOverAt: the side's stage of a pair set comes in afresh there.
	bool isPairEntryDue = false;
	void startPairEntry();
	CHandOver handOverNow() const;
	void takeOver(const CHandOver& given);
	// At handOverAt: hands the states over or takes them over.
	void handOverPair();
	// The block's samples [from, from + count) on the path process chose.
	void shapeSpan(std::int32_t path, double* output, const double* input, const double* gain, std::int32_t from,
		std::int32_t count);
	CRunningStates runningStates() const;
	void restore(const CRunningStates& running);
	void advance(double I)
	{
		const double b = B;
		A = A + k1 * (G1 * I - A);
		B = B + k2 * (I - G3 * C - B);
		C = C + k3 * (b - C);
	}
	// One step of the running stage: the step, its states held within their bounds.
	void advanceHeld(double I)
	{
		advance(I);
		if (!(A <= kCathodeHoldShare * runawayLimit && std::fabs(B) <= P))
			holdStates();
	}
	// Past its upper, unstable rest point the cathode loop feeds itself up to a loud state in
	// which the stage stays latched for good (a hot stage then oscillates on its own, in silence
	// too). A drive no longer takes it there (the grid conducts first, see kGridConductionSwing);
	// a cathode state that is past it anyway is held a little below the point, from where it falls
	// back towards rest by itself. The supply state is
	// held within the supply: at extreme intersection settings the loop of the supply and
	// intersection states grows without bound otherwise. Both comparisons also catch a NaN (the
	// intersection state follows the supply state, so it stays within the supply as well).
	void holdStates();
	void readParams();
	// Whether the environment asks for the search where the module runs.
	bool preparesInPlace() const;
	void searchRestState();
	void adopt(const CRestResult& result);
	void passDrive(double* output, const double* input, const double* gain) const;
	// Fades over from the drive (while fadeInLeft lasts) to a stage that warms up at the signal.
	void fadeInFromDrive(double* output, const double* input, const double* gain);
	// A stage that joins a stream that has played (vintage switched on while the signal plays)
	// starts from rest and warms up (warmsUp): with its corner's memory the intersection state
	// would lag the shift the signal gives the supply state for many periods of the corner, and
	// the output would swell until it caught up. A stage whose stream started while its first rest
	// state was searched only fades.
	void startFadeIn(bool warmsUp);
	// One sample (with the gain g when hasGain), the intersection state warming up.
	double warmStep(double x, double g, bool hasGain);
	// With a second input the output level (e1) acts back on the plate current. Under deep gain
	// reduction that loop stands near its edge: a new rate shifts the balance of every one-pole
	// a little, and the loop answers that shift (as it answers a level step of a tenth of a
	// decibel) with a swing of the supply state that the slow intersection state takes half a
	// second to catch, heard as a thump of up to some 40 dB. So after a relink to another rate
	// the loop hears the level held at the relink, going over to its own level within
	// kLevelReturnSeconds: it follows its new balance instead of jumping at it. The same return
	// keeps from the loop the move a new rate gives a waveform-following gain's drive (some
	// 0.4 dB from 2X to 1X at a 0.01 ms attack with a 1 ms release). Values that came with the
	// relink reach the drive at once; the loop's own answer to them, a thump whose moment a shift
	// of a percent in its level moves by tens of milliseconds, comes later or earlier than
	// without the relink, but no louder.
	void startLevelReturn(double seconds);
	// One sample with the gain g while the loop's level returns after a relink.
	double stepReturning(double x, double g);
	// A make-up change: the plate factor goes over from the one in force (see makeUp).
	void startFactorReturn();
	// At the first block after a routing change: a running stage, which meets a new level and
	// perhaps a new gain, tells the environment how long its answer takes (see
	// CAudioEnv::routingSettleSeconds).
	void noteRoutingSettle();
	std::uint64_t seenRoutingChanges = 0;
	bool hasSeenRouting = false;
	// The plate factor m heard at this sample (advances the return).
	double nextPlateFactor(double m);
	// A relink to another rate while the stage still comes in: the fade from the drive, the
	// intersection state's warm-up and the wait for the signal count samples of the rate they
	// started at; they go on over the same time at the new rate (`scale` new rate over old), as
	// does a plate factor's return. Left
	// as counts, a stage relinked to a lower rate in its fade would weigh the fade below 0 and
	// push its output past the drive.
	void keepEntryTimes(double scale);
	// The level the plate current follows now: e1, or on its way from the held level to it.
	double returningLevel() const;
	// The level the plate current follows at this sample (advances the return).
	double nextLoopLevel();
	// One block driven by the second input's gain: its first samples while the level returns.
	void shapeWithGain(double* output, const double* input, const double* gain, double factor);
	// The cathode state of the unstable rest point above A0, or P when there is none.
	double findRunawayLimit() const;
	void resetStates();
};

} // namespace zem

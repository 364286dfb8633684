#include "Audio/Processes/CModTriode2Module.h"

#include "Audio/CAudioChannelSource.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/CAudioThread.h"
#include "Audio/Processes/CModTriode2Preparer.h"
#include "Core/CLogWriter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace zem {

namespace {

// Loss of the one-pole y += x (in - y) at the corner: e^-0.05 (about -0.43 dB).
constexpr double kCornerLoss = 0.9048374180359596;
constexpr double kLossLow = 0.998001;
constexpr double kLossHigh = 1.0020009999999997;
constexpr double kPowerCorner = 3000.0;
// A stage that comes in while the signal plays (it passed its drive on while its first rest
// state was searched, or it joins a stream that has played) fades over from the drive to the
// stage within this time.
constexpr double kFadeInSeconds = 0.015;
// The side's stage of an M/S pair set while playing starts afresh and goes over from its drive to
// its shaped output within this time. Its intersection state warms up from rest on what the side
// brings, silence for a centred signal, and shifts the output a little meanwhile: faded over
// 15 ms that came through at up to 0.7 dB, over 0.3 s at 0.3 dB at most.
constexpr double kPairFadeSeconds = 0.3;
// The intersection state of a stage that comes in while the signal plays follows the supply
// state at a corner that falls as 1/t, about kWarmUpWeight / (2 pi t), until it reaches its own.
// A larger weight forgets the supply state's first samples sooner: they carry the shift that
// the envelopes give it while they settle, which left in the average would hold the output off
// its centre and swell it; a smaller one keeps more of the signal's lowest frequencies while
// the corner falls.
constexpr double kWarmUpWeight = 12.0;

std::atomic<std::int32_t> failureLogs{0};
std::atomic<std::int32_t> audioThreadSearchCount{0};
std::atomic<std::int64_t> boundSampleCount{0};
std::atomic<std::int64_t> heldStateCount{0};

// The factor x in (0, 1) of a one-pole whose magnitude at f is e^-0.05, by bisection.
double cornerFactor(double f, double rate)
{
	const double w = 2.0 * std::numbers::pi * f / rate;
	const double s = std::sin(w);
	const double c = std::cos(w);
	double lo = 0.0;
	double hi = 1.0;
	// 64 halvings exhaust a double; the window is always met long before.
	for (int i = 0; i < 64; ++i)
	{
		const double x = 0.5 * (lo + hi);
		const double re = (x - 1.0) * s;
		const double im = 1.0 - c + x * c;
		const double v = (re * re + im * im) * kCornerLoss / (x * x);
		if (v < 1.0)
		{
			hi = x;
			if (v >= kLossLow)
				return x;
		}
		else
		{
			lo = x;
			if (v <= kLossHigh)
				return x;
		}
	}
	return 0.5 * (lo + hi);
}

// The one-pole factor whose -3 dB point lies at f.
double onePoleFactor(double f, double rate)
{
	const double c = std::cos(2.0 * std::numbers::pi * f / rate);
	return c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
}

void setupEnvelope(CAlphaEnvelope& env, double attack, double release, bool inverse, double rate)
{
	env.attack = attack;
	env.release = release;
	env.attackMode = CAlphaEnvelope::kModeFast;
	env.releaseMode = CAlphaEnvelope::kModeFast;
	env.inverse = inverse;
	env.minRate = 0.1;
	env.punch = 1.0;
	env.feedback = false;
	env.setup(rate);
}

// The output level's envelope and the plate current's.
void setupLoopEnvelopes(CAlphaEnvelope& level, CAlphaEnvelope& plate, double rate)
{
	setupEnvelope(level, 0.005, 0.2, false, rate);
	setupEnvelope(plate, 0.002, 0.05, true, rate);
}

// Both envelopes run in "Fast" mode, where every stage's rate factor is 1 (min-rate 0.1 lies
// below it): each stage is a plain one-pole that picks its attack or release factor by direction.
// Same results as the general update, without its per-stage divisions.
inline void fastInverse(CAlphaEnvelope& env, double x)
{
	env.s1 += (x - env.s1) * (x <= env.s1 ? env.a1 : env.r1);
	env.s2 += (env.s1 - env.s2) * (env.s1 <= env.s2 ? env.a2 : env.r2);
	env.s3 += (env.s2 - env.s3) * (env.s2 <= env.s3 ? env.a3 : env.r3);
	env.s4 += (env.s3 - env.s4) * (env.s3 <= env.s4 ? env.a4 : env.r4);
}

inline void fastNormal(CAlphaEnvelope& env, double x)
{
	env.s1 += (x - env.s1) * (x >= env.s1 ? env.a1 : env.r1);
	env.s2 += (env.s1 - env.s2) * (env.s1 >= env.s2 ? env.a2 : env.r2);
	env.s3 += (env.s2 - env.s3) * (env.s2 >= env.s3 ? env.a3 : env.r3);
	env.s4 += (env.s3 - env.s4) * (env.s3 >= env.s4 ? env.a4 : env.r4);
}

// `env` with the running states of `from`.
CAlphaEnvelope withStatesOf(CAlphaEnvelope env, const CAlphaEnvelope& from)
{
	env.s1 = from.s1;
	env.s2 = from.s2;
	env.s3 = from.s3;
	env.s4 = from.s4;
	env.p = from.p;
	return env;
}

} // namespace

std::int32_t CModTriode2Module::searchFailureLogs()
{
	return failureLogs.load(std::memory_order_relaxed);
}

std::int32_t CModTriode2Module::audioThreadSearches()
{
	return audioThreadSearchCount.load(std::memory_order_relaxed);
}

std::int64_t CModTriode2Module::loopBoundSamples()
{
	return boundSampleCount.load(std::memory_order_relaxed);
}

std::int64_t CModTriode2Module::heldStateSamples()
{
	return heldStateCount.load(std::memory_order_relaxed);
}

void CModTriode2Module::holdStates()
{
	heldStateCount.fetch_add(1, std::memory_order_relaxed);
	const double ceiling = kCathodeHoldShare * runawayLimit;
	if (!(A <= ceiling))
		A = ceiling;
	if (!(std::fabs(B) <= P))
		B = B < 0.0 ? -P : P;
}

CModTriode2Module::~CModTriode2Module()
{
	CModTriode2Preparer::abandon(ticket);
}

void CModTriode2Module::regModuleParams()
{
	for (std::int32_t key = 0; key < kKeyCount; ++key)
		registerParam(key, params[key]);
}

void CModTriode2Module::readParams()
{
	outGain = readParam(params[kKeyOutGain], kUnboundOutGain);
	outInv = readSwitch(params[kKeyOutInv], kUnboundOutInv);
	P = readParam(params[kKeyPower], kUnboundPower);
	Vb = readParam(params[kKeyGridBias], kUnboundGridBias);
	f1 = readParam(params[kKeyFreq1], kUnboundFreq1);
	G1 = readParam(params[kKeyGain1], kUnboundGain1);
	f2 = readParam(params[kKeyFreq2], kUnboundFreq2);
	f3 = readParam(params[kKeyFreq3], kUnboundFreq3);
	G3 = readParam(params[kKeyGain3], kUnboundGain3);
	const double newMakeUp = readParam(params[kKeyMakeUp], kUnboundMakeUp);
	if (isRunning && newMakeUp != makeUp)
		startFactorReturn();
	makeUp = newMakeUp;
}

void CModTriode2Module::setupCoefficients(double rate)
{
	k1 = cornerFactor(f1, rate);
	k2 = cornerFactor(f2, rate);
	k3 = onePoleFactor(f3, rate);
	kp = onePoleFactor(kPowerCorner, rate);
	halfOverP = 0.5 / P;
	// A grid bias of 0 lies inside the parameter's range; keep 0.5/Vb finite.
	const double bias = std::fabs(Vb) < kMinGridBias ? (Vb < 0.0 ? -kMinGridBias : kMinGridBias) : Vb;
	halfOverVb = 0.5 / bias;
	outFactor = outInv ? -outGain : outGain;
	setupLoopEnvelopes(E1, E2, rate);
}

double CModTriode2Module::cost(const double (&point)[3])
{
	A0 = point[0];
	B0 = point[1];
	C0 = point[2];
	resetStates();
	advance(plateCurrent(0.0));
	const double y = B - C;
	double value = y * y + (B - point[1]) * (B - point[1]) + (A - point[0]) * (A - point[0])
		+ (C - point[2]) * (C - point[2]);
	for (double v : point)
		if (v < 0.0)
			value += 100.0 * std::fabs(v);
	return value;
}

CModTriode2Module::CRestSettings CModTriode2Module::restSettings() const
{
	return CRestSettings{P, Vb, G1, G3, k1, k2, k3, halfOverP, halfOverVb};
}

CModTriode2Module::CRestResult CModTriode2Module::solveRestState(const CRestSettings& settings)
{
	P = settings.P;
	Vb = settings.Vb;
	G1 = settings.G1;
	G3 = settings.G3;
	k1 = settings.k1;
	k2 = settings.k2;
	k3 = settings.k3;
	halfOverP = settings.halfOverP;
	halfOverVb = settings.halfOverVb;
	searchRestState();
	return CRestResult{A0, B0, C0, runawayLimit, isStable};
}

void CModTriode2Module::searchRestState()
{
	if (CAudioThread::isCurrent())
		audioThreadSearchCount.fetch_add(1, std::memory_order_relaxed);
	static constexpr double kStart[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	for (std::int32_t i = 0; i < kPointCount; ++i)
	{
		for (std::int32_t j = 0; j < 3; ++j)
			simplex.points[i][j] = kStart[i][j];
		simplex.values[i] = cost(simplex.points[i]);
	}
	const bool converged = minimize(simplex, kSearchTolerance);
	const double* best = simplex.points[0];
	const bool finite = std::isfinite(simplex.values[0]) && std::isfinite(best[0]) && std::isfinite(best[1])
		&& std::isfinite(best[2]);
	if (!converged || !finite)
	{
		A0 = B0 = C0 = 0.0;
		isStable = false;
		if (failureLogs.fetch_add(1, std::memory_order_relaxed) == 0)
			writeLog("modTriode2: no rest state found, the stage starts from 0");
		return;
	}
	A0 = best[0];
	B0 = best[1];
	C0 = best[2];
	// The cathode loop A -> I -> A grows while G1 dI/dA reaches 1: past that point (or where the
	// search found no fixed point at all) any disturbance runs the stage up to its supply.
	const double uD = (Vb - A0) * halfOverVb;
	const double uH = (P - A0 - B0) * halfOverP;
	const double D = uD > 0.0 ? 2.0 * uD : 0.0;
	const double H = uH > 0.0 ? 2.0 * uH : 0.0;
	const double dD = uD > 0.0 ? -2.0 * halfOverVb : 0.0;
	const double dH = uH > 0.0 ? -2.0 * halfOverP : 0.0;
	const double shape = H * ((H - 3.0) * H + 3.0);
	const double slope = 1.5 * std::sqrt(D) * dD * shape + D * std::sqrt(D) * 3.0 * (H - 1.0) * (H - 1.0) * dH;
	isStable = simplex.values[0] <= kMaxRestCost && G1 * slope < 1.0;
	runawayLimit = isStable ? findRunawayLimit() : P;
	if (!isStable && failureLogs.fetch_add(1, std::memory_order_relaxed) == 0)
		writeLog("modTriode2: the settings have no stable rest state, the stage passes its drive on");
}

double CModTriode2Module::findRunawayLimit() const
{
	// Rest points lie where A = G1 I(A, B) with B = A / (G1 (1 + G3)). Above the stable one the
	// balance f(A) = G1 I - A turns positive again only at an unstable rest point: the cathode
	// loop's threshold of runaway.
	const double toB = 1.0 / (G1 * (1.0 + G3));
	const auto balance = [this, toB](double a) { return G1 * plateCurrentAt(0.0, a, a * toB) - a; };
	constexpr int kScanSteps = 1024;
	const double step = (P - A0) / kScanSteps;
	if (!(step > 0.0) || !std::isfinite(toB))
		return P;
	double below = A0 + step;
	for (int i = 1; i <= kScanSteps; ++i)
	{
		const double a = A0 + step * i;
		if (balance(a) > 0.0)
		{
			double lo = below;
			double hi = a;
			for (int n = 0; n < 60; ++n)
			{
				const double mid = 0.5 * (lo + hi);
				(balance(mid) > 0.0 ? hi : lo) = mid;
			}
			return lo;
		}
		below = a;
	}
	return P;
}

void CModTriode2Module::resetStates()
{
	A = A0;
	B = B0;
	C = C0;
	ps = 0.0;
	E1.resetStates();
	E2.resetStates();
	e1 = 0.0;
}

void CModTriode2Module::updateParams()
{
	if (isFirstUpdate)
		secondInput = findPortInput(1);
	readParams();
	setupCoefficients(sampleRate);
	const CRestSettings wanted = restSettings();
	// Output gain and polarity leave the rest state as it is: no new search.
	if (hasRestKey && wanted == restKey && isPrepared)
	{
		if (!isRunning)
			resetStates();
		return;
	}
	restKey = wanted;
	hasRestKey = true;
	if (!searchesOffThread || preparesInPlace())
	{
		CModTriode2Preparer::abandon(ticket);
		ticket = -1;
		// The search runs on this module's states: a running stage gets its own back.
		const CRunningStates running = runningStates();
		adopt(solveRestState(wanted));
		if (isRunning)
			restore(running);
		return;
	}
	CModTriode2Preparer::abandon(ticket);
	ticket = CModTriode2Preparer::post(wanted);
	isPrepared = false;
	isJustPosted = true;
}

bool CModTriode2Module::preparesInPlace() const
{
	const CAudioEnv* env = ownerEnv();
	return env != nullptr && env->preparesInPlace.load(std::memory_order_relaxed);
}

bool CModTriode2Module::pollPrepared()
{
	if (isPrepared)
		return true;
	// A search handed to the worker earlier (in real time) is finished here now that this
	// thread may wait for it.
	if (preparesInPlace())
	{
		CModTriode2Preparer::abandon(ticket);
		ticket = -1;
		isJustPosted = false;
		adopt(solveRestState(restKey));
		return true;
	}
	// A result is taken at the earliest in the block after the one that posted it (never in the
	// posting block, however fast the worker is).
	if (isJustPosted)
	{
		isJustPosted = false;
		return false;
	}
	// Every record was taken when the update posted: try again.
	if (ticket < 0)
	{
		ticket = CModTriode2Preparer::post(restKey);
		return false;
	}
	CRestResult result;
	if (!CModTriode2Preparer::take(ticket, result))
		return false;
	ticket = -1;
	adopt(result);
	return true;
}

void CModTriode2Module::adopt(const CRestResult& result)
{
	A0 = result.A0;
	B0 = result.B0;
	C0 = result.C0;
	runawayLimit = result.runawayLimit;
	isStable = result.isStable;
	isPrepared = true;
	// A stage that plays on (a relink to another rate) keeps its states: the rest state is where
	// a reset starts it.
	if (isRunning)
		return;
	resetStates();
	if (joinedPlayingStream || hasPassedDrive)
		startFadeIn(joinedPlayingStream);
	hasPassedDrive = false;
}

void CModTriode2Module::startFadeIn(bool warmsUp)
{
	fadeInLeft = static_cast<std::int32_t>(std::lround(sampleRate * kFadeInSeconds));
	fadeLength = fadeInLeft;
	warmedSamples = warmsUp ? 0 : -1;
	onsetWait = warmsUp ? ownerInputLatency() : 0;
}

// The sound starts afresh: a fade-in from an earlier wait for the rest state (which may have
// ended earlier or later, as the worker was fast or slow) does not carry over.
void CModTriode2Module::reset()
{
	resetStates();
	fadeInLeft = 0;
	warmedSamples = -1;
	onsetWait = 0;
	hasPassedDrive = false;
	isRunning = false;
	shapedRate = 0.0;
	levelReturnLeft = 0;
	isFirstBlock = true;
	joinedPlayingStream = false;
	handOverAt = -1;
	pairReceiver = nullptr;
	pairDonor = nullptr;
	hasHandOver = false;
	isPairEntryDue = false;
}

void CModTriode2Module::carryStateFrom(const CAudioModule& donor)
{
	const auto* other = dynamic_cast<const CModTriode2Module*>(&donor);
	if (other == nullptr || !other->isRunning)
		return;
	// The envelopes keep the coefficients of this module's own set-up.
	CRunningStates running = other->runningStates();
	running.E1 = withStatesOf(E1, other->E1);
	running.E2 = withStatesOf(E2, other->E2);
	restore(running);
	A0 = other->A0;
	B0 = other->B0;
	C0 = other->C0;
	runawayLimit = other->runawayLimit;
	isStable = other->isStable;
	if (other->isPrepared && hasRestKey && other->hasRestKey && restKey == other->restKey)
	{
		CModTriode2Preparer::abandon(ticket);
		ticket = -1;
		isPrepared = true;
		isJustPosted = false;
	}
	fadeInLeft = other->fadeInLeft;
	fadeLength = other->fadeLength;
	onsetWait = other->onsetWait;
	warmedSamples = other->warmedSamples;
	shapedRate = other->shapedRate;
	levelReturnLeft = other->levelReturnLeft;
	levelReturnLength = other->levelReturnLength;
	heldLevel = other->heldLevel;
	factorReturnLeft = other->factorReturnLeft;
	factorReturnLength = other->factorReturnLength;
	heldFactor = other->heldFactor;
	// A make-up that changed with the carry (a curve step at a relink) is met as without it.
	if (other->makeUp != makeUp)
		startFactorReturn();
	hasPassedDrive = false;
	isFirstBlock = false;
	joinedPlayingStream = false;
	isRunning = true;
	// The change that moved the channel here is one this stage has not seen yet.
	seenRoutingChanges = other->seenRoutingChanges;
	hasSeenRouting = other->hasSeenRouting;
}

// The stage is not linear: no map of its states is exact. Taken away, both channels go on from
// the mid's states, the part they share (for a centred signal all of it): the second channel's
// stage, which heard the side (silence for a centred signal) and came to rest, would otherwise
// meet the full signal at rest under the gain reduction in force, which sets off a thump. The
// hand-over comes at the sample the right channel's signal arrives: a stage that takes the mid's
// states earlier hears the side's silence with them, one that takes them later meets the signal
// at rest, and either sets off the thump. Set, the mid goes on from the first channel's states
// (the left channel carries the mid's part of the signal). The side's stage comes in afresh, as a
// stage that joins a playing stream: the right channel's states fit neither a centred signal's
// silent side (they ring out for half a second, up to 3.7 dB) nor a panned one's (the loop of
// plate current and output level thumps some 0.4 s later, up to 8 dB with the right channel
// 6 dB lower), and a rest state met at once under the gain reduction in force thumps as well.
void CModTriode2Module::recodePairWith(CAudioModule& second, bool toMidSide, std::int32_t at)
{
	auto* other = dynamic_cast<CModTriode2Module*>(&second);
	if (other == nullptr || !isRunning || !other->isRunning)
		return;
	if (toMidSide)
	{
		// The side's stage comes in from the sample the side reaches it.
		if (at <= 0)
			other->startPairEntry();
		else
		{
			other->handOverAt = at;
			other->isPairEntryDue = true;
		}
		return;
	}
	if (at <= 0)
	{
		other->takeOver(handOverNow());
		return;
	}
	handOverAt = at;
	pairReceiver = other;
	other->handOverAt = at;
	other->pairDonor = this;
	other->hasHandOver = false;
}

CModTriode2Module::CHandOver CModTriode2Module::handOverNow() const
{
	return CHandOver{runningStates(), levelReturnLeft, levelReturnLength, heldLevel};
}

// The envelopes keep this stage's coefficients.
void CModTriode2Module::takeOver(const CHandOver& given)
{
	CRunningStates running = given.running;
	running.E1 = withStatesOf(E1, given.running.E1);
	running.E2 = withStatesOf(E2, given.running.E2);
	restore(running);
	levelReturnLeft = given.levelReturnLeft;
	levelReturnLength = given.levelReturnLength;
	heldLevel = given.heldLevel;
}

// From the rest state, its intersection state warming up, faded over from its drive.
void CModTriode2Module::startPairEntry()
{
	resetStates();
	levelReturnLeft = 0;
	fadeLength = static_cast<std::int32_t>(std::lround(sampleRate * kPairFadeSeconds));
	fadeInLeft = fadeLength;
	warmedSamples = 0;
	onsetWait = 0;
	isPairEntryDue = false;
}

// A receiver that runs before its donor in the block takes the donor's states of the block's
// start.
void CModTriode2Module::handOverPair()
{
	if (isPairEntryDue)
		startPairEntry();
	if (pairReceiver != nullptr)
	{
		pairReceiver->handOver = handOverNow();
		pairReceiver->hasHandOver = true;
	}
	else if (pairDonor != nullptr)
		takeOver(hasHandOver ? handOver : pairDonor->handOverNow());
	handOverAt = -1;
	pairReceiver = nullptr;
	pairDonor = nullptr;
	hasHandOver = false;
	isPairEntryDue = false;
}

CModTriode2Module::CRunningStates CModTriode2Module::runningStates() const
{
	return CRunningStates{A, B, C, ps, E1, E2, e1};
}

void CModTriode2Module::restore(const CRunningStates& running)
{
	A = running.A;
	B = running.B;
	C = running.C;
	ps = running.ps;
	E1 = running.E1;
	E2 = running.E2;
	e1 = running.e1;
}

double CModTriode2Module::stepWithGainAt(double x, double g, double level)
{
	double m = std::max(0.01, 1.0 + 190.0 * (g - 1.0) * level / P);
	if (m > kMaxPlateFactor)
	{
		m = kMaxPlateFactor;
		boundSampleCount.fetch_add(1, std::memory_order_relaxed);
	}
	fastInverse(E2, nextPlateFactor(m));
	const double d2 = E2.mix();
	E2.p = d2;
	advanceHeld(drivenCurrent(x * g) * d2);
	const double y = B - C;
	ps = ps + kp * (y * y - ps);
	const double root = std::sqrt(ps);
	fastNormal(E1, std::sqrt(std::sqrt(root) * root));
	e1 = E1.mix();
	E1.p = e1;
	return y;
}

void CModTriode2Module::process()
{
	if (outputCount < 1)
	{
		handOverAt = -1;
		pairReceiver = nullptr;
		pairDonor = nullptr;
		return;
	}
	double* output = acquireOutput();
	const double* input = inputOrSilence(0, output);
	const double* gain = secondInput != nullptr ? secondInput->buffer : nullptr;
	if (isFirstBlock)
	{
		isFirstBlock = false;
		joinedPlayingStream = joinsPlayingStream();
		if (joinedPlayingStream && isPrepared && isStable)
			startFadeIn(true);
	}
	if (isRunning && shapedRate > 0.0 && sampleRate != shapedRate)
	{
		keepEntryTimes(sampleRate / shapedRate);
		startLevelReturn(kLevelReturnSeconds);
	}
	noteRoutingSettle();
	// A stage that plays on while the rest state of a new rate is searched keeps shaping.
	std::int32_t path = kPathShapeAlone;
	if (!pollPrepared() && !(isRunning && isStable))
		path = kPathWaitForRest;
	else if (!isStable)
		path = kPathPassDrive;
	else if (fadeInLeft > 0 || warmedSamples >= 0)
		path = kPathFadeIn;
	else if (gain != nullptr)
		path = kPathShapeWithGain;
	// A pair's hand-over inside the block splits it there.
	const std::int32_t total = frames;
	const std::int32_t split = handOverAt >= 0 ? std::min(handOverAt, total) : 0;
	if (split > 0)
		shapeSpan(path, output, input, gain, 0, split);
	if (handOverAt >= 0)
	{
		handOverPair();
		if (fadeInLeft > 0 && (path == kPathShapeAlone || path == kPathShapeWithGain))
			path = kPathFadeIn;
	}
	if (split < total)
		shapeSpan(path, output, input, gain, split, total - split);
	frames = total;
	if (path >= kPathFadeIn)
		isRunning = true;
	if (isRunning)
		shapedRate = sampleRate;
	outputs[0].buffer = output;
}

void CModTriode2Module::shapeSpan(std::int32_t path, double* output, const double* input, const double* gain,
	std::int32_t from, std::int32_t count)
{
	frames = count;
	output += from;
	input += from;
	if (gain != nullptr)
		gain += from;
	if (path == kPathWaitForRest || path == kPathPassDrive)
	{
		// Without a rest state (still searched, or none) the model would run away: the drive
		// passes on unshaped.
		passDrive(output, input, gain);
		hasPassedDrive = hasPassedDrive || path == kPathWaitForRest;
	}
	else if (path == kPathFadeIn)
		fadeInFromDrive(output, input, gain);
	else if (path == kPathShapeWithGain)
		shapeWithGain(output, input, gain, outFactor);
	else
		for (std::int32_t i = 0; i < frames; ++i)
			output[i] = step(input[i]) * outFactor;
}

void CModTriode2Module::shapeWithGain(double* output, const double* input, const double* gain, double factor)
{
	const std::int32_t returning = std::clamp(levelReturnLeft, 0, frames);
	for (std::int32_t i = 0; i < returning; ++i)
		output[i] = stepReturning(input[i], gain[i]) * factor;
	for (std::int32_t i = returning; i < frames; ++i)
		output[i] = stepWithGain(input[i], gain[i]) * factor;
}

void CModTriode2Module::keepEntryTimes(double scale)
{
	const auto rescaled = [scale](std::int32_t samples) {
		return samples > 0 ? static_cast<std::int32_t>(std::lround(samples * scale)) : samples;
	};
	fadeInLeft = rescaled(fadeInLeft);
	fadeLength = rescaled(fadeLength);
	warmedSamples = rescaled(warmedSamples);
	onsetWait = rescaled(onsetWait);
	factorReturnLeft = rescaled(factorReturnLeft);
	factorReturnLength = std::max(factorReturnLeft, rescaled(factorReturnLength));
}

void CModTriode2Module::startLevelReturn(double seconds)
{
	// A return under way goes on from the level the loop hears now.
	heldLevel = returningLevel();
	levelReturnLength = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(sampleRate * seconds)));
	levelReturnLeft = levelReturnLength;
}

double CModTriode2Module::returningLevel() const
{
	if (levelReturnLeft <= 0)
		return e1;
	const double returning = heldLevel + (e1 - heldLevel) * (1.0 - double(levelReturnLeft) / levelReturnLength);
	return std::clamp(returning, e1 * (1.0 - kReturnBand), e1 * (1.0 + kReturnBand));
}

double CModTriode2Module::nextLoopLevel()
{
	const double level = returningLevel();
	levelReturnLeft = std::max(levelReturnLeft - 1, 0);
	return level;
}

void CModTriode2Module::passDrive(double* output, const double* input, const double* gain) const
{
	for (std::int32_t i = 0; i < frames; ++i)
		output[i] = gain != nullptr ? input[i] * gain[i] : input[i];
}

void CModTriode2Module::fadeInFromDrive(double* output, const double* input, const double* gain)
{
	const double length = fadeLength > 0 ? double(fadeLength) : double(std::lround(sampleRate * kFadeInSeconds));
	for (std::int32_t i = 0; i < frames; ++i)
	{
		const double drive = gain != nullptr ? input[i] * gain[i] : input[i];
		// Neither the fade nor the warm-up starts before the signal reaches the stage: warmed up
		// on silence, its intersection state would meet the signal at a slow corner.
		if (onsetWait > 0 && std::fabs(input[i]) < kStreamOnsetLevel)
		{
			--onsetWait;
			output[i] = drive;
			continue;
		}
		onsetWait = 0;
		const double shaped = warmStep(input[i], gain != nullptr ? gain[i] : 1.0, gain != nullptr) * outFactor;
		const double w = fadeInLeft > 0 ? 1.0 - fadeInLeft / length : 1.0;
		output[i] = fadeInLeft > 0 ? drive + w * (shaped - drive) : shaped;
		fadeInLeft = std::max(fadeInLeft - 1, 0);
	}
}

double CModTriode2Module::warmStep(double x, double g, bool hasGain)
{
	if (warmedSamples < 0)
		return hasGain ? stepReturning(x, g) : step(x);
	// The intersection state follows the supply state with a memory that grows with the samples
	// it has seen (a twelfth of them), until its own corner's memory is the shorter one: it
	// reaches the level it holds on a steady signal within a few periods of the signal, instead
	// of many periods of its corner.
	const double corner = k3;
	const double average = kWarmUpWeight / (warmedSamples + kWarmUpWeight);
	if (average > corner)
	{
		k3 = average;
		++warmedSamples;
	}
	else
		warmedSamples = -1;
	const double y = hasGain ? stepReturning(x, g) : step(x);
	k3 = corner;
	return y;
}

void CModTriode2Module::noteRoutingSettle()
{
	CAudioEnv* env = ownerEnv();
	if (env == nullptr)
		return;
	const bool isChange = hasSeenRouting && env->routingChanges != seenRoutingChanges;
	seenRoutingChanges = env->routingChanges;
	hasSeenRouting = true;
	if (!isChange || !isRunning)
		return;
	// Its slow states answer the new level over some kLevelReturnSeconds (a plate factor's or
	// level's return, or a pair's fade-in, lasts no longer).
	env->routingSettleChange = env->routingChanges;
	env->routingSettleSeconds = kLevelReturnSeconds;
}

void CModTriode2Module::startFactorReturn()
{
	// A return under way goes on from the factor in force.
	heldFactor = E2.p;
	factorReturnLength = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(sampleRate * kLevelReturnSeconds)));
	factorReturnLeft = factorReturnLength;
}

double CModTriode2Module::nextPlateFactor(double m)
{
	if (factorReturnLeft <= 0)
		return m;
	const double w = 1.0 - double(factorReturnLeft) / factorReturnLength;
	--factorReturnLeft;
	return heldFactor + (m - heldFactor) * w;
}

double CModTriode2Module::stepReturning(double x, double g)
{
	return stepWithGainAt(x, g, nextLoopLevel());
}

} // namespace zem

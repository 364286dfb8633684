#include "Audio/Processes/CModSpectrumModule.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizDataPool.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizQueue.h"
#include "Audio/CBlockArithmetic.h"
#include "Audio/CFastLogExp.h"
#include "Audio/MIRVO/CMIRVOFFTPlan.h"
#include "Audio/Processes/CModSpectrum.h"
#include "Audio/Processes/CModSpectrumFrame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zem {

namespace {

// Window scales: each window's samples sum to about √2.
constexpr double kHannScale = 2.82842712474619;
constexpr double kBlackmanScale = 3.3671751485073687;
constexpr double kHiResScale = 5.527964235380254;
constexpr double kDomeScale = 1.854082169738002;
// log2(10): 10^-x computed as 2^(-x log2 10).
constexpr double kLog2Of10 = 3.321928094887362;

// Cosine oscillator: cos(k θ) for k = 0, 1, … by c[k+1] = 2 cos θ c[k] - c[k-1].
struct CCosine
{
	CCosine(double theta) : factor(2.0 * std::cos(theta)), current(1.0), previous(std::cos(theta)) {}
	double next()
	{
		const double value = current;
		const double following = factor * current - previous;
		previous = current;
		current = following;
		return value;
	}
	double factor;
	double current;
	double previous;
};

// |X_k| of K bins as FFTW leaves them, (re, im) pairs; DC and Nyquist are real.
void magnitudesScalar(const double* bins, double* out, std::int32_t K)
{
	out[0] = std::fabs(bins[0]);
	out[K - 1] = std::fabs(bins[2 * (K - 1)]);
	for (std::int32_t k = 1; k < K - 1; ++k)
		out[k] = std::sqrt(bins[2 * k] * bins[2 * k] + bins[2 * k + 1] * bins[2 * k + 1]);
}

#if ZEM_FAST_LOG_EXP
// Four bins from their eight values, rounded as the scalar form (squares, their sum, the
// root): (|X_k|², |X_k+2|², |X_k+1|², |X_k+3|²) from the pairwise sums, then into bin order.
ZEM_TARGET_AVX2_FMA inline __m256d fourMagnitudes(const double* pairs)
{
	const __m256d low = _mm256_loadu_pd(pairs);
	const __m256d high = _mm256_loadu_pd(pairs + 4);
	const __m256d sums = _mm256_hadd_pd(_mm256_mul_pd(low, low), _mm256_mul_pd(high, high));
	return _mm256_sqrt_pd(_mm256_permute4x64_pd(sums, 0xD8));
}

ZEM_TARGET_AVX2_FMA void magnitudesAvx(const double* bins, double* out, std::int32_t K)
{
	out[0] = std::fabs(bins[0]);
	out[K - 1] = std::fabs(bins[2 * (K - 1)]);
	std::int32_t k = 1;
	for (; k + 4 <= K - 1; k += 4)
		_mm256_storeu_pd(out + k, fourMagnitudes(bins + 2 * k));
	if (k < K - 1)
	{
		// The last one to three bins through the same arithmetic, padded with zeros.
		double pairs[8] = {};
		std::copy(bins + 2 * k, bins + 2 * (K - 1), pairs);
		double roots[4];
		_mm256_storeu_pd(roots, fourMagnitudes(pairs));
		std::copy(roots, roots + (K - 1 - k), out + k);
	}
}
#endif

void magnitudesOf(const double* bins, double* out, std::int32_t K)
{
#if ZEM_FAST_LOG_EXP
	if (CFastLogExp::isAvailable())
	{
		magnitudesAvx(bins, out, K);
		return;
	}
#endif
	magnitudesScalar(bins, out, K);
}

#if ZEM_FAST_LOG_EXP
// The real-time average, S += (|X| - S) C1, and with HoldsPeaks the real-time maximum, which
// takes a larger |X| at once; four bins at a time.
template <bool HoldsPeaks>
ZEM_TARGET_AVX2_FMA void smoothAvx(double* S, const double* magnitudes, std::int32_t K, double C1)
{
	const __m256d c = _mm256_set1_pd(C1);
	std::int32_t k = 0;
	for (; k + 4 <= K; k += 4)
	{
		const __m256d m = _mm256_loadu_pd(magnitudes + k);
		const __m256d s = _mm256_loadu_pd(S + k);
		__m256d next = _mm256_fmadd_pd(_mm256_sub_pd(m, s), c, s);
		if constexpr (HoldsPeaks)
			next = _mm256_blendv_pd(next, m, _mm256_cmp_pd(m, s, _CMP_GT_OQ));
		_mm256_storeu_pd(S + k, next);
	}
	for (; k < K; ++k)
		S[k] = HoldsPeaks && magnitudes[k] > S[k] ? magnitudes[k] : std::fma(magnitudes[k] - S[k], C1, S[k]);
}
#endif

// The frame's magnitudes into one running spectrum.
void analyseSpectrum(CModSpectrumModule::CSpectrum& spectrum, std::int32_t analysis, const double* magnitudes,
	std::int32_t K, double C1, double C2)
{
	using Module = CModSpectrumModule;
	double* S = spectrum.values;
#if ZEM_FAST_LOG_EXP
	if (CFastLogExp::isAvailable() && analysis == Module::kTypeRealTimeMax)
	{
		smoothAvx<true>(S, magnitudes, K, C1);
		return;
	}
	const bool isRealTimeAverage = analysis != Module::kTypeMax && analysis != Module::kTypeAverage && analysis != Module::kTypeRealTimeMax
		&& analysis != Module::kTypeRealTimeSigma;
	if (CFastLogExp::isAvailable() && isRealTimeAverage)
	{
		smoothAvx<false>(S, magnitudes, K, C1);
		return;
	}
#endif
	switch (analysis)
	{
	case Module::kTypeMax:
		for (std::int32_t k = 0; k < K; ++k)
			S[k] = std::max(S[k], magnitudes[k]);
		break;
	case Module::kTypeAverage:
		for (std::int32_t k = 0; k < K; ++k)
			S[k] += magnitudes[k];
		++spectrum.frames;
		break;
	case Module::kTypeRealTimeMax:
		for (std::int32_t k = 0; k < K; ++k)
			S[k] = magnitudes[k] > S[k] ? magnitudes[k] : S[k] + (magnitudes[k] - S[k]) * C1;
		break;
	case Module::kTypeRealTimeSigma:
		for (std::int32_t k = 0; k < K; ++k)
		{
			double& M = spectrum.mean[k];
			M += (magnitudes[k] - M) * C2;
			const double d = magnitudes[k] - M;
			S[k] = std::sqrt(std::fabs((d * d - S[k] * S[k]) * C2 + S[k] * S[k]));
		}
		break;
	default:
		for (std::int32_t k = 0; k < K; ++k)
			S[k] += (magnitudes[k] - S[k]) * C1;
		break;
	}
}

// Only an average holds a sum to divide; the other spectra go out as they are.
void fillValues(CAudioVizDataSpectrum& packet, const CModSpectrumModule::CSpectrum& spectrum, std::int32_t K)
{
	const std::int32_t bins = std::min(K, packet.values.size());
	double* values = packet.values.data();
	if (spectrum.frames > 0)
	{
		const double divisor = spectrum.frames;
		for (std::int32_t k = 0; k < bins; ++k)
			values[k] = spectrum.values[k] / divisor;
	}
	else
		std::copy_n(spectrum.values, bins, values);
}

// Empty running spectra (and the secondary's, where it runs) before the next frame.
void restartSpectra(CModSpectrumModule::CSpectrum& primary, CModSpectrumModule::CSpectrum& secondary, bool hasSecondary,
	std::int32_t K)
{
	std::fill(primary.values, primary.values + K, 0.0);
	std::fill(primary.mean, primary.mean + K, 0.0);
	primary.frames = 0;
	if (hasSecondary)
	{
		std::fill(secondary.values, secondary.values + K, 0.0);
		std::fill(secondary.mean, secondary.mean + K, 0.0);
	}
	secondary.frames = 0;
}

void setHeader(CAudioVizDataSpectrum& packet, const CSpectrumHop& hop, std::int32_t stream, std::int32_t N)
{
	packet.channel = hop.channel;
	packet.group = hop.group;
	packet.element = 0;
	packet.time = hop.time;
	packet.sampleRate = hop.sampleRate;
	packet.blockSize = N;
	packet.window = hop.windowIndex;
	packet.spectrumType = hop.types[stream];
	packet.timeSpan = hop.timeSpans[stream];
}

// count samples (zeros without input) into the ring of n at writePos, which moves on.
void appendToRing(double* ring, std::int32_t n, std::int32_t& writePos, const double* samples, std::int32_t count)
{
	for (std::int32_t copied = 0; copied < count;)
	{
		const std::int32_t run = std::min(count - copied, n - writePos);
		if (samples != nullptr)
			std::memcpy(ring + writePos, samples + copied, sizeof(double) * static_cast<std::size_t>(run));
		else
			std::fill(ring + writePos, ring + writePos + run, 0.0);
		writePos = (writePos + run) % n;
		copied += run;
	}
}

// The ring through the window, oldest sample first. The oldest sits at the write position: two
// straight runs instead of a wrapped index.
void windowRing(const double* window, const double* ring, std::int32_t n, std::int32_t writePos, double* out)
{
	const std::int32_t older = n - writePos;
	CBlockArithmetic::multiply(window, ring + writePos, out, older);
	CBlockArithmetic::multiply(window + older, ring, out + older, writePos);
}

std::int32_t nearest(double value, std::int32_t low, std::int32_t high)
{
	if (!std::isfinite(value))
		return low;
	return static_cast<std::int32_t>(std::round(std::clamp(value, double(low), double(high))));
}

} // namespace

CModSpectrumModule::~CModSpectrumModule()
{
	CModSpectrumFrame::release(frame);
}

void CModSpectrumModule::regModuleParams()
{
	for (std::int32_t key = 0; key < kKeyCount; ++key)
		registerParam(key, params[key]);
}

void CModSpectrumModule::init()
{
	if (owner != nullptr && owner->context != nullptr)
		env = owner->context->env;
	vizCollector = env != nullptr ? env->vizCollector : nullptr;
	if (auto* spectrum = dynamic_cast<CModSpectrum*>(owner))
	{
		primaryEntry = spectrum->primaryEntry;
		secondaryEntry = spectrum->secondaryEntry;
	}
}

double CModSpectrumModule::envTime() const
{
	return env != nullptr ? env->time : clock;
}

void CModSpectrumModule::fillWindow(std::int32_t index, double* w, std::int32_t n)
{
	const double theta = 2.0 * std::numbers::pi / n;
	CCosine c1(theta);
	CCosine c2(2.0 * theta);
	CCosine c3(3.0 * theta);
	for (std::int32_t i = 0; i < n; ++i)
	{
		const double a = c1.next();
		const double b = c2.next();
		const double c = c3.next();
		switch (index)
		{
		case 1:
			w[i] = (kBlackmanScale / n) * (0.42 - 0.5 * a + 0.08 * b);
			break;
		case 2:
		{
			const double v = 0.355768 - 0.487396 * a + 0.144232 * b - 0.012604 * c;
			w[i] = (kHiResScale / n) * v * v;
			break;
		}
		case 3:
			w[i] = (kDomeScale / n) * std::sqrt(std::fabs(std::sin(std::numbers::pi * (i + 1) / n)));
			break;
		default:
			w[i] = (kHannScale / n) * 0.5 * (1.0 - a);
			break;
		}
	}
}

void CModSpectrumModule::updateParams()
{
	auto changed = [this](std::int32_t key) { return params[key].changed != 0; };
	bool restart = isFirstUpdate || changed(kKeyReset) || changed(kKeyBlockSize) || changed(kKeyWindow)
		|| changed(kKeyType) || changed(kKeySecEnable);
	order = nearest(readParam(params[kKeyBlockSize], 5.0), 0, kMaxOrder - kMinOrder) + kMinOrder;
	N = 1 << order;
	K = N / 2 + 1;
	windowIndex = readInteger(params[kKeyWindow], 0);
	hopFraction = 1.0 - readParam(params[kKeyOverlap], 0.5);
	avgTime = readParam(params[kKeyAvgTime], 0.3);
	type = readInteger(params[kKeyType], 0);
	secEnable = readSwitch(params[kKeySecEnable], false);
	secType = readInteger(params[kKeySecType], 0);
	restart = restart || (changed(kKeySecType) && secEnable);
	if (restart || changed(kKeyOverlap) || changed(kKeyAvgTime))
		retime();
	if (restart)
	{
		reset();
		frameCounter = 0;
		countdown = hop;
	}
	clock = envTime();
}

void CModSpectrumModule::retime()
{
	hop = std::max(1, nearest(N * hopFraction, 1, N));
	const double frames = avgTime * sampleRate;
	C1 = 1.0 - std::exp2(-kLog2Of10 * hop / frames);
	C2 = 1.0 - std::exp2(-kLog2Of10 * 2.0 * hop / frames);
	const double rate = env != nullptr ? env->frameRate.load(std::memory_order_relaxed) : 30.0;
	const double perDisplay = sampleRate / (hop * rate);
	framesPerDisplay = std::isfinite(perDisplay) && perDisplay > 0.0 ? static_cast<std::int32_t>(std::min(perDisplay, 1e9)) : 0;
}

bool CModSpectrumModule::preparesInPlace() const
{
	return env != nullptr && env->preparesInPlace.load(std::memory_order_relaxed);
}

// A frame of another size goes back to the pool. The new size's frame comes from the pool;
// where none waits, the worker makes one and the analysis starts in a later block (here, where
// this thread may wait, it is made at once).
bool CModSpectrumModule::takeFrame()
{
	// Hops still with the worker are dropped with the old frame.
	CModSpectrumFrame::release(frame);
	spectraWithWorker = false;
	restartPending = false;
	followsGap = false;
	hopOpened = false;
	openHop = nullptr;
	frame = makesFramesOffThread && !preparesInPlace() ? CModSpectrumFrame::acquire(order)
														: CModSpectrumFrame::acquireOrMake(order);
	plan = frame != nullptr ? frame->plan : nullptr;
	ring = frame != nullptr ? frame->ring : nullptr;
	window = frame != nullptr ? frame->window : nullptr;
	magnitudes = frame != nullptr ? frame->magnitudes : nullptr;
	primary.values = frame != nullptr ? frame->primaryValues : nullptr;
	primary.mean = frame != nullptr ? frame->primaryMean : nullptr;
	if (frame == nullptr)
	{
		secondary.values = nullptr;
		return false;
	}
	startFrames();
	return true;
}

// The analysis starts afresh on the frame: window, empty ring and spectra.
void CModSpectrumModule::startFrames()
{
	secondary.values = secEnable ? frame->secondaryValues : nullptr;
	secondary.mean = secEnable ? frame->secondaryMean : nullptr;
	resetTime = envTime();
	// Samples of the hop begun go, as the ring's do.
	hopFill = 0;
	// What the worker holds it starts afresh itself, before the next hop it gets.
	if (spectraWithWorker)
	{
		restartPending = true;
		return;
	}
	fillWindow(windowIndex, window, N);
	std::fill(ring, ring + N, 0.0);
	writePos = 0;
	restartSpectra(primary, secondary, secEnable, K);
}

void CModSpectrumModule::reset()
{
	if (frame != nullptr && frame->order() == order)
		startFrames();
	else
		takeFrame();
}

void CModSpectrumModule::process()
{
	if (frame == nullptr)
	{
		if (!takeFrame())
			return;
		// The frame came from the worker: the first transform a hop from now, as after a restart.
		frameCounter = 0;
		countdown = hop;
	}
	const bool inPlace = analysesInPlace();
	if (!inPlace)
		publishFinished();
	else if (spectraWithWorker || hopOpened)
		takeSpectraBack();
	const double* input = inputCount > 0 && inputs[0] != nullptr ? inputs[0]->buffer : nullptr;
	std::int32_t done = 0;
	while (done < frames)
	{
		const std::int32_t piece = std::min(frames - done, countdown);
		const double* samples = input != nullptr ? input + done : nullptr;
		if (inPlace)
			appendToRing(ring, N, writePos, samples, piece);
		else
			appendToHop(samples, piece);
		clock += piece / sampleRate;
		countdown -= piece;
		done += piece;
		if (countdown > 0)
			continue;
		const bool publishes = ++frameCounter >= framesPerDisplay;
		if (inPlace)
			analyseInPlace(publishes);
		else
			queueHop(publishes);
		if (publishes)
		{
			frameCounter = 0;
			retime();
		}
		countdown = hop;
	}
}

bool CModSpectrumModule::analysesInPlace() const
{
	return !analysesOffThread || preparesInPlace()
		|| (env != nullptr && !env->analysesOffThread.load(std::memory_order_relaxed));
}

void CModSpectrumModule::analyseInPlace(bool publishes)
{
	transform();
	analyse(primary, type);
	if (secEnable && secondary.values != nullptr)
		analyse(secondary, secType);
	if (publishes)
	{
		publish(0);
		if (secEnable && secondary.values != nullptr)
			publish(1);
	}
}

double CModSpectrumModule::timeSpanOf(std::int32_t analysis) const
{
	return analysis == kTypeMax || analysis == kTypeAverage ? clock - resetTime : avgTime;
}

void CModSpectrumModule::describeHop(CSpectrumHop& hop, bool publishes) const
{
	hop.C1 = C1;
	hop.C2 = C2;
	hop.time = clock - N / (2.0 * sampleRate);
	hop.sampleRate = sampleRate;
	hop.types[0] = type;
	hop.types[1] = secType;
	hop.timeSpans[0] = timeSpanOf(type);
	hop.timeSpans[1] = timeSpanOf(secType);
	hop.windowIndex = windowIndex;
	hop.channel = channelKey < 0 ? 0 : channelKey;
	hop.group = group;
	hop.hasSecondary = secEnable && secondary.values != nullptr;
	const bool publishing = publishes && vizCollector != nullptr;
	hop.publishes[0] = publishing && primaryEntry != nullptr;
	hop.publishes[1] = publishing && hop.hasSecondary && secondaryEntry != nullptr;
}

// The hop's samples into its slot; the slot is taken with the hop's first samples.
void CModSpectrumModule::appendToHop(const double* samples, std::int32_t count)
{
	if (!hopOpened)
	{
		openHop = frame->hopToFill();
		hopOpened = true;
		hopFill = 0;
	}
	if (openHop == nullptr)
		return;
	count = std::min(count, N - hopFill);
	if (samples != nullptr)
		std::memcpy(openHop->samples + hopFill, samples, sizeof(double) * static_cast<std::size_t>(count));
	else
		std::fill(openHop->samples + hopFill, openHop->samples + hopFill + count, 0.0);
	hopFill += count;
}

// The hop and its packets to the worker. With the worker's ring full (it is starved of time)
// the hop is dropped, never waited for: its frame is missing from the running spectra, a packet
// due with it is not sent (the display holds the previous one a display frame longer), and the
// worker transforms again once the ring holds N samples after the gap.
void CModSpectrumModule::queueHop(bool publishes)
{
	CSpectrumHop* slot = hopOpened ? openHop : frame->hopToFill();
	hopOpened = false;
	openHop = nullptr;
	if (slot == nullptr)
	{
		++droppedHops;
		CModSpectrumFrame::countDroppedHop();
		followsGap = true;
		return;
	}
	describeHop(*slot, publishes);
	slot->count = hopFill;
	slot->restarts = restartPending;
	slot->followsGap = followsGap;
	for (std::int32_t stream = 0; stream < 2; ++stream)
	{
		slot->packets[stream] = slot->publishes[stream] ? takePacket(stream == 0 ? primaryEntry : secondaryEntry) : nullptr;
		if (slot->publishes[stream] && slot->packets[stream] == nullptr)
			++skippedPackets;
	}
	if (!spectraWithWorker)
	{
		frame->workerFrames[0] = primary.frames;
		frame->workerFrames[1] = secondary.frames;
		frame->workerWritePos = writePos;
		frame->workerSinceGap = -1;
		spectraWithWorker = true;
	}
	frame->pushHop();
	restartPending = false;
	followsGap = false;
	hopFill = 0;
}

// The packets the worker has filled go out here, so the streams keep the audio thread as their
// one producer.
void CModSpectrumModule::publishFinished()
{
	while (CSpectrumHop* analysed = frame->analysedHop())
	{
		for (std::int32_t stream = 0; stream < 2; ++stream)
		{
			if (analysed->packets[stream] != nullptr)
				vizCollector->publishVizData(stream == 0 ? primaryEntry : secondaryEntry, analysed->packets[stream]);
			analysed->packets[stream] = nullptr;
		}
		frame->freeHop();
	}
}

bool CModSpectrumModule::finishHops(double seconds)
{
	if (frame == nullptr)
		return true;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (frame->hopsPending() > 0)
	{
		publishFinished();
		if (!CModSpectrumFrame::isWorkerAlive() || std::chrono::steady_clock::now() > deadline)
			return false;
		frame->waitHops(0.005);
	}
	publishFinished();
	return true;
}

// Processing turned to in place (set-up, offline): the worker finishes the hops it has (or this
// thread, where none runs), their packets go out, and the ring, window and spectra come back
// here, with the samples of the hop begun.
void CModSpectrumModule::takeSpectraBack()
{
	while (!finishHops(1.0))
	{
		if (CModSpectrumFrame::isWorkerAlive())
			continue;
		while (CSpectrumHop* next = frame->nextHop())
		{
			analyseHop(*frame, *next);
			frame->finishHop();
		}
	}
	if (spectraWithWorker)
	{
		primary.frames = frame->workerFrames[0];
		secondary.frames = frame->workerFrames[1];
		writePos = frame->workerWritePos;
		spectraWithWorker = false;
	}
	if (restartPending)
	{
		fillWindow(windowIndex, window, N);
		std::fill(ring, ring + N, 0.0);
		writePos = 0;
		restartSpectra(primary, secondary, secondary.values != nullptr, K);
		restartPending = false;
	}
	if (hopOpened && openHop != nullptr)
		appendToRing(ring, N, writePos, openHop->samples, hopFill);
	hopOpened = false;
	openHop = nullptr;
	hopFill = 0;
	followsGap = false;
}

void CModSpectrumModule::analyseHop(CModSpectrumFrame& frame, CSpectrumHop& hop)
{
	const std::int32_t N = 1 << frame.order();
	const std::int32_t K = N / 2 + 1;
	CSpectrum spectra[2] = {{frame.primaryValues, frame.primaryMean, frame.workerFrames[0]},
		{frame.secondaryValues, frame.secondaryMean, frame.workerFrames[1]}};
	if (hop.restarts)
	{
		fillWindow(hop.windowIndex, frame.window, N);
		std::fill(frame.ring, frame.ring + N, 0.0);
		frame.workerWritePos = 0;
		frame.workerSinceGap = -1;
		restartSpectra(spectra[0], spectra[1], hop.hasSecondary, K);
	}
	if (hop.followsGap)
		frame.workerSinceGap = 0;
	appendToRing(frame.ring, N, frame.workerWritePos, hop.samples, hop.count);
	// After a gap, no transform until the ring holds N samples from after it again.
	bool transforms = true;
	if (frame.workerSinceGap >= 0)
	{
		frame.workerSinceGap += hop.count;
		transforms = frame.workerSinceGap >= N;
		if (transforms)
			frame.workerSinceGap = -1;
	}
	if (transforms)
	{
		windowRing(frame.window, frame.ring, N, frame.workerWritePos, frame.plan->samples());
		frame.plan->forwardSamples();
		magnitudesOf(frame.plan->bins(), frame.magnitudes, K);
		analyseSpectrum(spectra[0], hop.types[0], frame.magnitudes, K, hop.C1, hop.C2);
		if (hop.hasSecondary)
			analyseSpectrum(spectra[1], hop.types[1], frame.magnitudes, K, hop.C1, hop.C2);
		frame.workerFrames[0] = spectra[0].frames;
		frame.workerFrames[1] = spectra[1].frames;
	}
	for (std::int32_t stream = 0; stream < 2; ++stream)
		if (auto* packet = static_cast<CAudioVizDataSpectrum*>(hop.packets[stream]))
		{
			setHeader(*packet, hop, stream, N);
			fillValues(*packet, spectra[stream], K);
		}
}

// Oldest sample first through the window, then the magnitudes of the K bins.
void CModSpectrumModule::transform()
{
	windowInto(plan->samples());
	plan->forwardSamples();
	magnitudesOf(plan->bins(), magnitudes, K);
}

void CModSpectrumModule::windowInto(double* samples) const
{
	windowRing(window, ring, N, writePos, samples);
}

void CModSpectrumModule::analyse(CSpectrum& spectrum, std::int32_t analysis)
{
	analyseSpectrum(spectrum, analysis, magnitudes, K, C1, C2);
}

CAudioVizData* CModSpectrumModule::takePacket(CAudioVizEntry* entry)
{
	CAudioVizDataPool* pool = frame->packets;
	if (pool == nullptr)
		return nullptr;
	CAudioVizData* packet = pool->take();
	// A stream nobody drains gives its oldest packet back first.
	while (packet == nullptr && entry->queue != nullptr)
	{
		CAudioVizData* oldest = entry->queue->takeOldest();
		if (oldest == nullptr)
			break;
		CAudioVizData::release(oldest);
		packet = pool->take();
	}
	return packet;
}

void CModSpectrumModule::publish(std::int32_t stream)
{
	CAudioVizEntry* entry = stream == 0 ? primaryEntry : secondaryEntry;
	if (vizCollector == nullptr || entry == nullptr)
		return;
	auto* packet = static_cast<CAudioVizDataSpectrum*>(takePacket(entry));
	if (packet == nullptr)
	{
		++skippedPackets;
		return;
	}
	CSpectrumHop header;
	describeHop(header, true);
	setHeader(*packet, header, stream, N);
	fillValues(*packet, stream == 0 ? primary : secondary, K);
	vizCollector->publishVizData(entry, packet);
}

} // namespace zem

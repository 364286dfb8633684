/*
 * Delays one channel so that its input latency plus the padding meets the table's value for the
 * sample rate. The first update after a link picks the padding and moves the tap of the delay
 * line; process then runs the line on each block. When the padding grows by much, updateParams
 * starts a gap that shapeGap plays over the following blocks.
 */
#include "Audio/Processes/CModLatencyUniformerModule.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/Processes/CModLatencyUniformerDef.h"
#include "Core/CLogWriter.h"
#include "Core/CNumberRounding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace zem {

void CModLatencyUniformerModule::init()
{
	const auto* definition =
		owner != nullptr ? dynamic_cast<const CModLatencyUniformerDef*>(owner->definition) : nullptr;
	// Stays null without an owner or with another kind of definition; every rate then counts as
	// unsupported.
	m_table = definition;
}

void CModLatencyUniformerModule::reset()
{
	m_line.reset();
	m_gapPlayed = -1;
}

void CModLatencyUniformerModule::updateParams()
{
	if (!isFirstUpdate)
		return;
	// Another input latency at the same rate (another oversampling chain) keeps the line and its
	// history: the tap moves along a ramp, and what the line holds still comes out.
	if (sampleRate != m_lineRate)
	{
		m_line.configure(bufferCache, kPageSize, roundToInt32(kRampSeconds * sampleRate), false, 0);
		m_lineRate = sampleRate;
	}
	const CLatencyDef::CEntry* entry = m_table != nullptr ? m_table->find(roundToInt32(sampleRate)) : nullptr;
	char text[160];
	if (entry == nullptr)
	{
		std::snprintf(text, sizeof(text), "Unsupported sample rate %f in LatencyUniformer", sampleRate);
		logProblem(text);
		m_line.setTap(m_line.tap1, 0, 0.5);
		return;
	}
	// With a table latency of 64 and an input latency of 40, the padding is 24 samples.
	std::int32_t padding = entry->latency - latency;
	if (padding < 0)
	{
		std::snprintf(text, sizeof(text), "Too high latency %i at sample rate %f in LatencyUniformer", latency, sampleRate);
		logProblem(text);
		padding = 0;
	}
	const std::int32_t fade = std::max(roundToInt32(kGapFadeSeconds * sampleRate), 1);
	// More than two fades of growth leaves room to fade out before the gap ends.
	if (!m_line.isFresh && padding - m_line.tap1.delay > 2 * fade && !m_line.tap1.isRamping)
	{
		// The tap reaches the longer delay under the fade-out.
		m_gapPlayed = 0;
		// After this many samples the longer delay reads again where the old one stopped, so the
		// repeated stretch stays muted.
		m_gapLength = padding - m_line.tap1.delay;
		m_gapFade = fade;
		const std::int32_t rampLength = m_line.rampLength;
		m_line.rampLength = fade;
		m_line.setTap(m_line.tap1, padding, 0.5);
		// The short ramp serves this move only.
		m_line.rampLength = rampLength;
	}
	else
		m_line.setTap(m_line.tap1, padding, 0.5);
	for (std::int32_t i = 0; i < outputCount; ++i)
		outputs[i].latency = entry->latency;
}

void CModLatencyUniformerModule::logProblem(const char* text) const
{
	const CString* name = owner != nullptr ? owner->fullName : nullptr;
	if (name == nullptr || name->isEmpty())
	{
		writeLog(text);
		return;
	}
	writeLog((CString(text) + " // " + *name).c_str());
}

void CModLatencyUniformerModule::process()
{
	double* out = acquireOutput();
	// Without an input the line runs on silence, so its history stays continuous.
	m_line.process(inputOrSilence(0, out), out, frames);
	if (m_gapPlayed >= 0)
		shapeGap(out, frames);
	// The buffer goes to the output or, without one, back to the cache.
	if (outputCount > 0)
		outputs[0].buffer = out;
	else
		CAudioBufferCache::release(out);
}

void CModLatencyUniformerModule::shapeGap(double* out, std::int32_t count)
{
	const double step = std::numbers::pi / double(m_gapFade);
	const std::int32_t end = m_gapLength + m_gapFade;
	std::int32_t i = 0;
	for (; i < count && m_gapPlayed < end; ++i, ++m_gapPlayed)
	{
		// With a fade of 48 and a gap of 200, samples 0 to 47 fall, 48 to 199 are silent and 200
		// to 247 rise.
		if (m_gapPlayed < m_gapFade)
			out[i] *= 0.5 + 0.5 * std::cos(step * double(m_gapPlayed));
		else if (m_gapPlayed < m_gapLength)
			out[i] = 0.0;
		else
			out[i] *= 0.5 - 0.5 * std::cos(step * double(m_gapPlayed - m_gapLength));
	}
	if (m_gapPlayed >= end)
		m_gapPlayed = -1;
}

} // namespace zem

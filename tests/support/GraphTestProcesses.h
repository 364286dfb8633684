#pragma once

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Core/CZemMemAllocator.h"
#include "support/TestTags.h"

#include <cmath>
#include <cstring>

namespace zem_test {

// What the graph test processes did; reset by each test.
struct CGraphProcessLog
{
	int built = 0;
	int live = 0;
	int resets = 0;
	// What test:peak met: blocks, and the largest magnitude of an input sample.
	int peakBlocks = 0;
	double largestInput = 0.0;
};
inline CGraphProcessLog g_graphLog;

// Hands each input on by reference.
class CPassModule : public zem::CAudioModule
{
public:
	void reset() override { ++g_graphLog.resets; }
	void process() override
	{
		for (std::int32_t i = 0; i < outputCount; ++i)
		{
			double* buffer = inputs[i] != nullptr ? inputs[i]->buffer : nullptr;
			if (buffer == nullptr)
			{
				buffer = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(frames) * sizeof(double)));
				std::memset(buffer, 0, sizeof(double) * static_cast<std::size_t>(frames));
			}
			else
				++zem::CAudioBufferCache::header(buffer)->referenceCount;
			outputs[i].buffer = buffer;
		}
	}
};

// Hands each input on by reference and notes the largest magnitude it met.
class CPeakModule : public CPassModule
{
public:
	void process() override
	{
		++g_graphLog.peakBlocks;
		for (std::int32_t i = 0; i < inputCount; ++i)
		{
			const double* buffer = inputs[i] != nullptr ? inputs[i]->buffer : nullptr;
			for (std::int32_t k = 0; buffer != nullptr && k < frames; ++k)
				if (!(std::fabs(buffer[k]) <= g_graphLog.largestInput))
					g_graphLog.largestInput = std::fabs(buffer[k]);
		}
		CPassModule::process();
	}
};

// Delays its one channel by 64 samples and reports that latency.
class CDelayModule : public zem::CAudioModule
{
public:
	static constexpr std::int32_t kDelay = 64;

	void reset() override
	{
		++g_graphLog.resets;
		std::memset(m_ring, 0, sizeof(m_ring));
	}
	void updateParams() override
	{
		for (std::int32_t i = 0; i < outputCount; ++i)
			outputs[i].latency = latency + kDelay;
	}
	void process() override
	{
		auto* out = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(frames) * sizeof(double)));
		const double* in = inputCount > 0 && inputs[0] != nullptr ? inputs[0]->buffer : nullptr;
		for (std::int32_t k = 0; k < frames; ++k)
		{
			out[k] = m_ring[m_position];
			m_ring[m_position] = in != nullptr ? in[k] : 0.0;
			m_position = (m_position + 1) % kDelay;
		}
		if (outputCount > 0)
			outputs[0].buffer = out;
		else
			zem::CAudioBufferCache::release(out);
	}

private:
	double m_ring[kDelay] = {};
	std::int32_t m_position = 0;
};

template <typename M>
class CCountedTerminal : public zem::CAudioProcessTerminal<M>
{
public:
	CCountedTerminal()
	{
		++g_graphLog.built;
		++g_graphLog.live;
	}
	~CCountedTerminal() override { --g_graphLog.live; }
};

template <typename M>
class CTestTerminalDef : public zem::CAudioProcessDefBase
{
public:
	zem::CAudioProcessBase* createProcess() const override { return zem::zemNew<CCountedTerminal<M>>(); }
};

// "test:pass", "test:peak" and "test:delay" process definitions, "test:unbuilt" (a definition whose kind
// builds no process) and "test:link-state" (a link-state definition, which has no tag of its
// own in the plug-in).
inline void registerGraphTestTags()
{
	registerTag("test:unbuilt", &createObject<zem::CAudioProcessDefBase>, nullptr);
	registerTag("test:pass", &createObject<CTestTerminalDef<CPassModule>>, nullptr);
	registerTag("test:peak", &createObject<CTestTerminalDef<CPeakModule>>, nullptr);
	registerTag("test:delay", &createObject<CTestTerminalDef<CDelayModule>>, nullptr);
	registerTag("test:link-state", &createObject<zem::CAudioProcessLinkStateDef>, nullptr);
}

} // namespace zem_test

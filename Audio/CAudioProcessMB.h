#pragma once

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CPtrList.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CAudioParamStorage;

// The process of a multiband definition: every input port is split into bands by crossover
// filter processes ("multiband-lp", optional "multiband-hp" and "multiband-pre"), and one copy
// of the definition's own process (the band module) runs per band. The band modules are the
// split's output sources, so destinations sum the bands. Audio thread, except init and
// destruction; band processes are built and deleted in update, with the pooled allocator.
class CAudioProcessMB : public CAudioProcessBase
{
public:
	struct CBand
	{
		~CBand();

		std::int32_t index = 0;
		// Wired with the last band's rows of the wiring tables.
		bool isWiredAsLast = false;
		// By port number.
		CArray<std::uint8_t> portConnected;
		CArray<CAudioProcessBase*> pre;
		CArray<CAudioProcessBase*> lowPass;
		CArray<CAudioProcessBase*> highPass;
		CAudioProcessBase* module = nullptr;
	};

	CAudioProcessMB();
	~CAudioProcessMB() override;

	// Main thread: binds the count and frequency parameters and finds the filter definitions.
	[[nodiscard]] CErrorChain* init() override;
	void reset() override;
	void update() override;
	void process() override;
	void detach() override;

	// The number of bands the parameters ask for at the given sample rate: ascending
	// frequencies below half the rate, at most the count, at least 1.
	static std::int32_t bandCountFor(const CAudioParamStorage* count, const CAudioParamStorage* frequencies,
		std::int32_t group, double sampleRate);

	CString lpName;
	CString hpName;
	CString preName;
	CString modName;
	const CAudioParamStorage* freqParamValues = nullptr;
	std::uint32_t freqParamChangeMask = 0;
	const CAudioParamStorage* countParamValues = nullptr;
	std::uint32_t countParamChangeMask = 0;
	CArray<CAudioProcessBase*> runList;
	CArray<std::uint8_t> portPresent;
	CPtrList<CBand> bands;
	const CAudioProcessDefBase* preDef = nullptr;
	const CAudioProcessDefBase* lpDef = nullptr;
	const CAudioProcessDefBase* hpDef = nullptr;
	CArray<std::int32_t> passThroughPorts;

private:
	bool isPassThroughPort(std::int32_t port) const;
	void setBandCount(std::int32_t count);
	void addBand(bool isLast);
	void removeLastBand();
	void syncBandPorts(CBand& band, bool isLast);
	void wirePort(CBand& band, std::int32_t port, bool isLast);
	void unwirePort(CBand& band, std::int32_t port);
	CAudioProcessBase* build(const CAudioProcessDefBase* def, const CString& processName, std::int32_t index);
	void rebuildRunList();
};

} // namespace zem

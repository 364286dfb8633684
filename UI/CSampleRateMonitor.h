#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"

namespace zem {

class CUIParam;

// "ui:sample-rate-monitor": the rates the editor's frequency graphs draw at. The host rate comes
// from the interface client ("interface-client"); the processing rate is the host rate times the
// oversampling factor 2^k that two UI parameter children select: "quality-param" (the plug-in's
// oversampling choice, 0 = "Auto", n = 2^(n−1)) and "host-quality-param" (the exponent the audio
// side runs "Auto" at; negative when the host forces it). Readers treat a negative rate as
// unknown and follow "update", raised only when a rate really changed. Main thread only, no locks.
class CSampleRateMonitor : public CObject, public CUIParamUpdateHandler
{
public:
	CSampleRateMonitor();
	~CSampleRateMonitor() override;

	// Main thread. Binds the client and computes both rates at once.
	[[nodiscard]] CErrorChain* init() override;
	// Main thread ("sample-rate-change": the client's "update-sample-rate" or the client found).
	// Recomputes both rates; always succeeds (listener errors are logged).
	[[nodiscard]] virtual CErrorChain* onSampleRateChange(); ZEM_HANDLER_LINE(onSampleRateChange)

	// Main thread. Every callback of the two UI parameters recomputes.
	void onRegisterUIParam(CUIParam* uiParam) override;
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	// The oversampling exponent for a quality value q and a host mode value h (both rounded):
	// q − 1 for a fixed choice, |h| for "Auto" or a host that forces its mode.
	static std::int32_t oversamplingExponent(std::int32_t quality, std::int32_t hostQuality);

	// Host rate in hertz; −1 until known.
	double getSampleRate() const { return sampleRate; }
	// Host rate × 2^k; −1 until known.
	double getProcessingSampleRate() const { return processingSampleRate; }

	CTarget<CAudioInterfaceClient*> interfaceClient;

private:
	void recompute();

	CUIParam* qualityParam = nullptr;
	CUIParam* hostQualityParam = nullptr;
	double sampleRate = 0.0;
	double processingSampleRate = 0.0;
};

} // namespace zem

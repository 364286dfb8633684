#include "UI/CSampleRateMonitor.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CUIParam.h"

#include <cmath>
#include <cstdlib>

ZEM_ERROR_SOURCE("UI/CSampleRateMonitor");

namespace zem {

namespace {

// Tells a recomputed rate from the stored one: a recomputation with the same inputs raises nothing.
bool monitoredRateDiffers(double a, double b)
{
	return std::fabs(a - b) > (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

bool isActiveParam(CUIParam* param)
{
	return param != nullptr && param->checkActivity();
}

} // namespace

CSampleRateMonitor::CSampleRateMonitor() = default;

CSampleRateMonitor::~CSampleRateMonitor() = default;

CErrorChain* CSampleRateMonitor::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// No view: nothing to disable while a parameter is missing.
	isDisabledWhenAbsent = false;
	sampleRate = -1.0;
	processingSampleRate = -1.0;
	const CString sampleRateChange("sample-rate-change");
	interfaceClient.bind(this, CString(), sampleRateChange, this, CString("interface-client"));
	interfaceClient.setRequired(true);
	interfaceClient.listenEvent(CString("update-sample-rate"), sampleRateChange);
	return ZEM_PASS_UP_OBJ(onSampleRateChange(), getFullName());
}

CErrorChain* CSampleRateMonitor::onSampleRateChange()
{
	recompute();
	return nullptr;
}

std::int32_t CSampleRateMonitor::oversamplingExponent(std::int32_t quality, std::int32_t hostQuality)
{
	if (quality != 0 && hostQuality >= 0)
		return quality - 1;
	return hostQuality == INT32_MIN ? INT32_MAX : std::abs(hostQuality);
}

void CSampleRateMonitor::recompute()
{
	// Without a client there is no host rate to scale: both rates stay unknown and nothing is
	// announced, so graphs keep their fallback instead of drawing at a made-up rate.
	CAudioInterfaceClient* client = interfaceClient.getChecked();
	if (client == nullptr)
		return;
	const double base = client->getSampleRate();
	double processing = base;
	if (isActiveParam(qualityParam) && isActiveParam(hostQualityParam))
	{
		const std::int32_t hostQuality = roundToInt32(hostQualityParam->getValue(0, -1)[0]);
		const std::int32_t quality = roundToInt32(qualityParam->getValue(0, -1)[0]);
		const std::int32_t k = oversamplingExponent(quality, hostQuality);
		if (k > 0)
			processing = std::ldexp(base, k);
	}
	if (!monitoredRateDiffers(base, sampleRate) && !monitoredRateDiffers(processing, processingSampleRate))
		return;
	sampleRate = base;
	processingSampleRate = processing;
	if (CErrorChain* error = raiseEvent(CString("update"), false))
		CErrorChain::logAndRelease(error);
}

void CSampleRateMonitor::onRegisterUIParam(CUIParam* uiParam)
{
	const CString name = uiParam->getShortName();
	if (name.equals("quality-param"))
		qualityParam = uiParam;
	else if (name.equals("host-quality-param"))
		hostQualityParam = uiParam;
	recompute();
}

void CSampleRateMonitor::onUIParamActivate(CUIParam*)
{
	recompute();
}

void CSampleRateMonitor::onUIParamDeactivate(CUIParam*)
{
	recompute();
}

CErrorChain* CSampleRateMonitor::onUIParamChange(CUIParam*, std::int32_t, std::int32_t)
{
	return ZEM_PASS_UP_OBJ(onSampleRateChange(), getFullName());
}

} // namespace zem

#include "Audio/Processes/CModResampler.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessStack.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"

#include <algorithm>
#include <cstdlib>

ZEM_ERROR_SOURCE("Audio/Processes/CModResampler");

namespace zem {

namespace {

std::int32_t readValue(const CAudioParamStorage* storage, std::int32_t group, std::int32_t unbound)
{
	if (storage == nullptr || !storage->isFormatSet)
		return unbound;
	return roundToInt32(CAudioProcessStack::leadingValue(*storage, group));
}

} // namespace

CErrorChain* CModResampler::init()
{
	auto* owner = const_cast<CAudioProcessDefBase*>(definition);
	if (owner == nullptr)
		return nullptr;
	isUpsampler = owner->getAttrBool("is-upsampler");
	CAudioProcessDefBase* found = nullptr;
	if (CErrorChain* error = owner->findObjectChecked(CString(isUpsampler ? "shared::audio.modUpsamplerInterpolator"
																		  : "shared::audio.modDownsamplerDecimator"),
			found))
		return ZEM_PASS_UP_OBJ(error, name());
	stageDef = found;
	if (CErrorChain* error = owner->findObjectChecked(CString("shared::audio.modUpsamplerFilterSteep"), found))
		return ZEM_PASS_UP_OBJ(error, name());
	upFilterDef = found;
	if (CErrorChain* error = owner->findObjectChecked(CString("shared::audio.modDownsamplerFilterSteep"), found))
		return ZEM_PASS_UP_OBJ(error, name());
	downFilterDef = found;
	if (CErrorChain* error = owner->findObjectChecked(CString("shared::audio.modResamplerFilterSoft"), found))
		return ZEM_PASS_UP_OBJ(error, name());
	softFilterDef = found;
	return nullptr;
}

void CModResampler::bindParams()
{
	bindParamByIndex(0, &m_mode, &m_modeMask);
	bindParamByIndex(1, &m_hostMode, &m_hostModeMask);
}

std::int32_t CModResampler::targetStages(std::int32_t mode, std::int32_t hostMode)
{
	if (mode != 0 && hostMode >= 0)
		return 2 * (mode - 1);
	return 2 * std::abs(hostMode);
}

void CModResampler::update()
{
	if (stageDef == nullptr)
		return;
	const std::int32_t target =
		std::max(targetStages(readValue(m_mode, group, 1), readValue(m_hostMode, group, 0)), 0);
	while (stageCount() > target)
		removeStage(isUpsampler ? stageCount() - 1 : 0);
	while (stageCount() < target)
		addOctave();
}

void CModResampler::addOctave()
{
	const bool isFirst = stageCount() == 0;
	if (isUpsampler)
	{
		insertStage(stageCount(), "modInterpInterp", stageDef);
		insertStage(stageCount(), "modFilter", isFirst ? upFilterDef : softFilterDef);
	}
	else
	{
		insertStage(0, "modInterpDecim", stageDef);
		insertStage(0, "modFilter", isFirst ? downFilterDef : softFilterDef);
		// The decimator (when it could be built) reads every second sample of the filter's output.
		if (stageAt(0).process != nullptr && stageAt(1).process != nullptr)
			stageAt(0).process->isOutputDecimated = true;
	}
}

} // namespace zem

// The spectrum view's snapshots: kept in a UI parameter's data items, read from CSV tables and
// spectrum files, written to spectrum files, and computed offline from audio files.
#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CErrorChain.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CSpectrumData.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CSpectrum.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSpectrum");

CErrorChain* CSpectrum::loadImportedSpectrum(CUIParam* slotParam, std::int32_t element)
{
	resizeChannels(1);
	const CBuffer<std::uint8_t>* item = slotParam != nullptr ? slotParam->getDataItem(element) : nullptr;
	if (item != nullptr && item->size() > 0)
	{
		CSpectrumData data;
		if (CErrorChain* error = data.loadFromMemory(*item))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		data.toPacket(*curve->packets[0], groupName, channelLabel);
		curve->hasData[0] = true;
		channelTimes[0] = getCurrentTime();
	}
	else
		curve->hasData[0] = false;
	requestCurveUpdate();
	return nullptr;
}

CErrorChain* CSpectrum::storeSpectrum(CUIParam* slotParam, std::int32_t element)
{
	if (slotParam == nullptr || curve->merged == nullptr || curve->merged->blockSize == 0)
		return nullptr;
	CSpectrumData data;
	data.fromPacket(*curve->merged, groupName, channelLabel, false);
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = data.saveToMemory(bytes))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	slotParam->setDataItem(element, 0, bytes);
	return nullptr;
}

} // namespace zem

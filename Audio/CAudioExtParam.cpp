/*
 * Translates between the host's normalised value and one element of an audio parameter, keeping
 * the last normalised value in an atomic that can be read without a lock. Host writes go from
 * setNormalizedValue through the converter into the parameter. Changes made elsewhere come back
 * through onUpdate, which refreshes the atomic and queues an edit for the bridge. init must have
 * bound the collector and the parameter before values flow.
 */
#include "Audio/CAudioExtParam.h"

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CErrorChain.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioExtParam");

namespace {

double clampNormalized(double value)
{
	// std::clamp would hand a NaN through, because its comparisons with one are all false.
	if (std::isnan(value))
		return 0.0;
	return std::clamp(value, 0.0, 1.0);
}

} // namespace

CAudioExtParam::~CAudioExtParam()
{
	// Ends the subscription, so the parameter cannot call onUpdate on a destroyed object.
	setNotifier(nullptr);
}

CErrorChain* CAudioExtParam::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// With no bridge set, the refresh at the end of init only fills the cached value and queues no
	// host edit.
	m_bridge = nullptr;
	m_normalized.store(0.0);
	if (CErrorChain* error = findObjectChecked(getAttrString("param-collector"), m_collector))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_extName = getAttrString("ext-name");
	// An empty name is refused with the same error as one of more than 7 characters.
	if (m_extName.isEmpty() || m_extName.length() > kMaxNameLength)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long", m_extName);
	m_elementIndex = getAttrInt("element-index");
	m_group = getAttrInt("group");
	m_param = m_collector->getParam(getAttrString("param-name"));
	setNotifier(m_collector, m_param);
	refreshFromParam();
	return nullptr;
}

CErrorChain* CAudioExtParam::deinit()
{
	setNotifier(nullptr);
	return ZEM_PASS_UP_OBJ(CObject::deinit(), getFullName());
}

// The index travels with every queued edit, so it must be the position under which the host knows
// this parameter. A null bridge stops the queueing.
void CAudioExtParam::setHostBridge(CAudioExtParamHostBridge* bridge, std::int32_t index)
{
	m_bridge = bridge;
	m_hostIndex = index;
}

// A result that is not null also proves that m_param and its info exist; the other methods rely on
// this and call currentValue and defaultValue only after checking it.
const CAudioParamConverter* CAudioExtParam::converter() const
{
	const CAudioParamInfo* info = m_param != nullptr ? m_param->getInfo() : nullptr;
	return info != nullptr && info->converters.count() > 0 ? info->converters[0] : nullptr;
}

std::int32_t CAudioExtParam::boundGroup() const
{
	const CAudioParamInfo* info = m_param != nullptr ? m_param->getInfo() : nullptr;
	return info != nullptr && info->isSingleGroup ? 0 : m_group;
}

double CAudioExtParam::currentValue() const
{
	const double* value = m_param->currentValues.getElement(boundGroup(), m_elementIndex);
	return value != nullptr ? *value : defaultValue();
}

double CAudioExtParam::defaultValue() const
{
	const double* value = m_param->getInfo()->defValues.defaultElementAt(m_elementIndex);
	return value != nullptr ? *value : 0.0;
}

void CAudioExtParam::refreshFromParam()
{
	// Held across reading the value and queueing it, so that no other change slips in between the
	// two.
	CAudioParamLock lock(m_param, nullptr);
	const CAudioParamConverter* cvt = converter();
	if (cvt == nullptr)
		return;
	m_normalized.store(clampNormalized(cvt->valueToNormalized(*m_param->getInfo(), 0, currentValue())));
	if (m_bridge != nullptr)
		m_collector->queueNotification(m_bridge, m_hostIndex, m_normalized.load());
}

void CAudioExtParam::setNormalizedValue(double value)
{
	const double normalized = clampNormalized(value);
	// Cached before the parameter is written, so getNormalizedValue returns the new value at once,
	// even when the write is deferred or there is no converter.
	m_normalized.store(normalized, std::memory_order_relaxed);
	const CAudioParamConverter* cvt = converter();
	if (cvt == nullptr)
		return;
	// The description is complete before the graph runs and never changes afterwards.
	m_param->setElementValue(boundGroup(), m_elementIndex, this, nullptr, cvt->normalizedToValue(*m_param->getInfo(), 0, normalized));
}

void CAudioExtParam::onUpdate(const CUpdateInfo* info)
{
	const auto* update = static_cast<const CAudioParamUpdateInfo*>(info);
	const CAudioParamValueBlock* block = update->block;
	if (block == nullptr || !changesElement(*block))
		return;
	// This object's own write is already cached, and passing it on would send the host's value
	// back to it as an edit. A block for all groups is followed whatever its source.
	if (block->group != ALL_GROUPS && block->source == this)
		return;
	const CAudioParamConverter* cvt = converter();
	if (cvt != nullptr)
		m_normalized.store(clampNormalized(cvt->valueToNormalized(*m_param->getInfo(), 0, currentValue())));
	// Queued instead of sent, because the parameter's lock is held here and the bridge must be
	// called without one.
	if (m_bridge != nullptr)
		m_collector->queueNotification(m_bridge, m_hostIndex, m_normalized.load());
}

// A replacing write that ends before the element drops it (a whole load of a program that holds
// fewer groups announces each group it dropped so): the element reads the common row from then on.
bool CAudioExtParam::changesElement(const CAudioParamValueBlock& block) const
{
	if (block.group == ALL_GROUPS)
		return true;
	// Compared with the bound group, not m_group: a single-group parameter shown under group 1
	// still follows the blocks of group 0.
	if (block.group != boundGroup())
		return false;
	// For element 3, a block with offset 2 and count 2 covers it, as 3 is below the end of 4. A
	// block with offset 0 and count 2 ends at 2 and matters only when it is replacing.
	const std::int32_t end = block.elementOffset + block.elementCount;
	return (m_elementIndex >= block.elementOffset && m_elementIndex < end) || (block.isReplacing && m_elementIndex >= end);
}

double CAudioExtParam::getDefaultNormalizedValue() const
{
	const CAudioParamConverter* cvt = converter();
	return cvt != nullptr ? cvt->valueToNormalized(*m_param->getInfo(), 0, defaultValue()) : 0.5;
}

CString CAudioExtParam::getLabel() const
{
	const CAudioParamConverter* cvt = converter();
	return cvt != nullptr ? cvt->getLabel() : CString();
}

CString CAudioExtParam::getValueTextOf(double normalized) const
{
	const CAudioParamConverter* cvt = converter();
	if (cvt == nullptr)
		return CString();
	const CAudioParamInfo& info = *m_param->getInfo();
	// The converter gets the whole data set to build the text, so the lock stays held until the
	// text is made.
	CAudioParamLock lock(m_param, nullptr);
	return cvt->valueToText(info, 0, &m_param->currentValues.dataSet, CAudioParamConverter::kStyleAlternate,
		cvt->normalizedToValue(info, 0, clampNormalized(normalized)));
}

double CAudioExtParam::parseValueText(const CString& text) const
{
	const CAudioParamConverter* cvt = converter();
	if (cvt == nullptr)
		return 0.5;
	const CAudioParamInfo& info = *m_param->getInfo();
	// Starts as false, so a converter that does not report success leads to the default value.
	bool ok = false;
	double value = cvt->textToValue(info, 0, text, &ok);
	if (!ok)
		value = defaultValue();
	return cvt->valueToNormalized(info, 0, value);
}

} // namespace zem

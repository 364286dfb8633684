/*
 * Keeps a parameter's first value and an application-data item in step, in both directions. An
 * update from either side goes through schedule, which sets a bit in m_due; runDueTasks takes the
 * bits and calls write (parameter to item) or reload (item to parameter). Both pass this object
 * along as the origin of the change, and the update handlers ignore updates it sent, so a value
 * does not circle. attach must come first: without a store and a parameter, write and reload do
 * nothing.
 */
#include "Audio/CAudioParamCollector.h"

#include "Audio/CAudioParamDataItemRaw.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioThread.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CTypeCode.h"
#include "Platform/CMainLoop.h"

namespace zem {

namespace {

constexpr std::uint32_t kRawItem = typeCode("adat");

const CAudioParamConverter* firstConverter(const CAudioParam& param)
{
	const CAudioParamInfo* info = param.getInfo();
	return info != nullptr && info->converters.count() > 0 ? info->converters[0] : nullptr;
}

// Text of a real value by the parameter's first converter; empty without one.
CString realText(const CAudioParam& param, double value)
{
	const CAudioParamConverter* converter = firstConverter(param);
	return converter != nullptr ? converter->valueToText(*param.getInfo(), 0, &param.currentValues.dataSet, 0, value) : CString();
}

} // namespace

// Both listeners go before the cancel: an update arriving after cancelPosted could post runPosted
// again with a pointer to a destroyed object.
CAudioParamCollector::CSharedParam::~CSharedParam()
{
	m_dataListener.detach();
	setNotifier(nullptr);
	if (CMainLoop* loop = CMainLoop::main())
		loop->cancelPosted(this);
}

void CAudioParamCollector::CSharedParam::attach(
	CAudioParamCollector* collector, const CString& paramName, CAppData* store, const CString& dataName)
{
	m_store = store;
	m_dataName = dataName;
	m_param = collector->getParam(paramName);
	{
		// The default must be captured before reload, which passes it on as the fallback text. The
		// block releases the lock before reload takes it itself. Raw parameters leave the text
		// empty.
		CAudioParamLock lock(m_param, nullptr);
		const CAudioParamStorage& values = m_param->currentValues;
		const double* first = values.isFormatSet ? values.defaultElementAt(0) : nullptr;
		if (first != nullptr && values.dataType == kParamDataString)
			m_defaultText = values.dataSet.getString(roundToInt32(*first));
		else if (first != nullptr && values.dataType == kParamDataReal)
			m_defaultText = realText(*m_param, *first);
	}
	setNotifier(collector, m_param);
	reload();
	m_dataListener.attach(store, dataName);
}

void CAudioParamCollector::CSharedParam::onUpdate(const CUpdateInfo* info)
{
	if (info != nullptr && info->sender == this)
		return;
	schedule(kWriteDue);
}

void CAudioParamCollector::CSharedParam::CDataListener::onUpdate(const CUpdateInfo* info)
{
	CSharedParam* owner = this->owner;
	// An update without info names no sender, so it counts as foreign.
	if (owner != nullptr && (info == nullptr || info->sender != owner))
		owner->schedule(kReloadDue);
}

// The first task of a burst posts one main-loop call; the audio thread never posts (a system
// call): its tasks wait for the collector's main-loop task.
void CAudioParamCollector::CSharedParam::schedule(std::uint32_t task)
{
	// With m_due at 0, a write sets it to 1 and posts; a reload before that call runs makes it 3,
	// sees 1 in before and posts nothing, as one run serves both.
	const std::uint32_t before = m_due.fetch_or(task);
	if (before != 0 || CAudioThread::isCurrent())
		return;
	CMainLoop* loop = CMainLoop::main();
	CErrorChain* error = loop != nullptr ? loop->post(&runPosted, this, 0) : nullptr;
	if (loop == nullptr || error != nullptr)
	{
		CErrorChain::release(error);
		runDueTasks(); // no loop to wait for: at once
	}
}

CErrorChain* CAudioParamCollector::CSharedParam::runPosted(void* context, std::uint64_t)
{
	static_cast<CSharedParam*>(context)->runDueTasks();
	return nullptr;
}

void CAudioParamCollector::CSharedParam::runDueTasks()
{
	// Taking the bits before the work lets an update that arrives during it find 0 and start a new
	// run instead of being lost.
	const std::uint32_t due = m_due.exchange(0);
	if ((due & kWriteDue) != 0)
		write();
	if ((due & kReloadDue) != 0)
		reload();
}

void CAudioParamCollector::CSharedParam::write()
{
	if (m_store == nullptr || m_param == nullptr)
		return;
	// The value is read under the parameter's lock; the file is written after it is released.
	CString text;
	CBuffer<std::uint8_t> bytes;
	std::int32_t dataType = -1;
	{
		CAudioParamLock lock(m_param, nullptr);
		const CAudioParamStorage& values = m_param->currentValues;
		if (!values.isFormatSet || values.getGroupLength(0) < 1)
			return;
		const double value = values.getGroupValues(0)[0];
		dataType = values.dataType;
		// Raw and string values are indices into dataSet held as doubles, hence the rounding: a
		// value of 3.0 reads item 3.
		if (dataType == kParamDataRaw)
			bytes = values.dataSet.getRaw(roundToInt32(value));
		else if (dataType == kParamDataString)
			text = values.dataSet.getString(roundToInt32(value));
		else
			text = realText(*m_param, value);
	}
	if (dataType == kParamDataRaw)
		m_store->writeData(m_dataName, bytes, this, kRawItem);
	else
		saveAppDataString(*m_store, m_dataName, text, this);
}

void CAudioParamCollector::CSharedParam::reload()
{
	if (m_store == nullptr || m_param == nullptr)
		return;
	CAudioParamLock lock(m_param, nullptr);
	const CAudioParamStorage& values = m_param->currentValues;
	if (!values.isFormatSet)
		return;
	if (values.dataType == kParamDataRaw)
	{
		CBuffer<std::uint8_t> bytes;
		m_store->readData(m_dataName, bytes, kRawItem, false);
		if (bytes.size() > 0)
			m_param->setRaw(0, 0, bytes, this, &lock, {});
		return;
	}
	const CString text = loadAppDataString(*m_store, m_dataName, m_defaultText);
	if (values.dataType == kParamDataString)
	{
		m_param->setString(0, 0, text, this, &lock, {});
		return;
	}
	const CAudioParamConverter* converter = firstConverter(*m_param);
	bool ok = false;
	// Without a converter ok stays false, so the 0.0 never reaches the parameter. Text the
	// converter does not accept leaves the value unchanged too.
	const double value = converter != nullptr ? converter->textToValue(*m_param->getInfo(), 0, text, &ok) : 0.0;
	if (ok)
		m_param->setValue(0, this, &lock, value);
}

void CAudioParamCollector::addSharedParam(const CString& paramName, CAppData* store, const CString& dataName)
{
	m_sharedParams.addNew()->attach(this, paramName, store, dataName);
}

} // namespace zem

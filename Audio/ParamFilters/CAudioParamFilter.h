#pragma once

#include "Audio/CAudioParamApplyContext.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CStringList.h"

#include <cstdint>

namespace zem {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamLock;
class CAudioParamStorage;
class CErrorChain;
class CObject;

// Keeps derived parameters up to date: runs inside every change of one of its sources (on the
// changing thread, under the parameter locks) and writes its destinations like any change.
class CAudioParamFilter : public CCheckedObject
{
public:
	static constexpr int kMaxParams = 9;

	~CAudioParamFilter() override;

	[[nodiscard]] virtual CErrorChain* init(
		CObject* definition, CAudioParamCollector* collector, const CStringList& srcNames, const CStringList& dstNames);
	virtual int getSrcParamCount() const = 0;
	virtual int getDstParamCount() const = 0;
	// Computes and writes the destinations for a change of a source; locks[i] holds parameter i
	// (sources, then destinations).
	virtual void filterValues(const CAudioParamValueBlock& block, const CAudioParamApplyContext& context, CAudioParamLock** locks);
	// The values of the destinations at (group, element); returns how many it wrote into out.
	virtual int computeElement(std::int32_t group, std::int32_t element, double* out) const;

	// Registers with every source (under the locks of all parameters) and runs once, so the
	// destinations start consistent.
	void attach();
	// The changed source is held by the caller (its lock serves as enclosing lock).
	void onSourceChange(CAudioParamLock* lock, const CAudioParamValueBlock& block, const CAudioParamApplyContext& context);

	// Source or destination i's value at (group, element) by the reading rule, or the fallback
	// while its format is not set.
	static double readValue(const CAudioParam& param, std::int32_t group, std::int32_t element, double fallback);
	double source(int index, std::int32_t group, std::int32_t element, double fallback) const;
	int sourceCount() const { return m_srcParams.count(); }

protected:
	// Writes one value to destination 0 in a block of one element at offset 0.
	void writeSingle(std::int32_t group, double value, const CAudioParamValueBlock& change,
		const CAudioParamApplyContext& context, CAudioParamLock** locks);

	bool m_isAttached = false;
	CObject* m_definition = nullptr;
	CAudioParamCollector* m_collector = nullptr;
	CArray<CAudioParam*> m_srcParams;
	CArray<CAudioParam*> m_dstParams;
};

} // namespace zem

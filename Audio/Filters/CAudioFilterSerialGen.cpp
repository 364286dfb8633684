/*
 * Runs several generators one after another into the same chain, each with its own adjusted copy
 * of the caller's values. Items keep their child order, which therefore sets the order of the
 * stages. An item holds a generator and two lists, a power and a factor for each value position.
 */
#include "Audio/Filters/CAudioFilterSerialGen.h"

#include "Audio/Filters/CAudioFilterSerialGenItem.h"
#include "Audio/Filters/FilterNumberList.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("Audio/Filters/CAudioFilterSerialGen");

CErrorChain* CAudioFilterSerialGen::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	items.clear();
	for (std::int32_t i = 0; i < getChildCount(); ++i)
		if (auto* item = dynamic_cast<CAudioFilterSerialGenItem*>(getChild(i)))
			items.add(item);
	return nullptr;
}

void CAudioFilterSerialGen::generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
	double sampleRate) const
{
	// Inline room for eight values: the key filter hands three.
	CBuffer<double> work;
	work.resize(params.valueCount > 0 ? params.valueCount : 0);
	for (const CAudioFilterSerialGenItem* item : items)
	{
		// Every item starts from the caller's values, not from the previous item's result. A gain
		// of 4 with power 0.5 and factor 1 becomes 2, so two such items in series give 4 again.
		for (std::int32_t i = 0; i < params.valueCount; ++i)
		{
			const double power = i < item->adjustPow.count() ? item->adjustPow[i] : 1.0;
			const double factor = i < item->adjust.count() ? item->adjust[i] : 1.0;
			work[i] = std::pow(params.values[i], power) * factor;
		}
		// The copy shares names and points with the caller; only the values are replaced.
		CAudioFilterParams adjusted = params;
		adjusted.values = params.values != nullptr ? work.data() : nullptr;
		item->generator->generate(out, adjusted, context, sampleRate);
	}
}

CErrorChain* CAudioFilterSerialGenItem::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// generate calls through this pointer directly, so it relies on the lookup having succeeded.
	if (CErrorChain* error = findObjectByAttr<CAudioFilterGen>(CString("fltgen"), generator, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	adjust.clear();
	adjustPow.clear();
	parseFilterNumberList(getAttrString("adjust"), 1.0, adjust);
	parseFilterNumberList(getAttrString("adjust-pow"), 1.0, adjustPow);
	return nullptr;
}

} // namespace zem

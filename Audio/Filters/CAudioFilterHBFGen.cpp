/*
 * Parses two coefficient lists at load and copies them unchanged into one stage on each generate
 * call. init rejects empty, unequal or overlong lists, so generate has no checks of its own and
 * adds a stage every time.
 */
#include "Audio/Filters/CAudioFilterHBFGen.h"

#include "Audio/Filters/FilterNumberList.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/Filters/CAudioFilterHBFGen");

CErrorChain* CAudioFilterHBFGen::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	listA.clear();
	listB.clear();
	parseFilterNumberList(getAttrString("a"), 0.0, listA);
	if (listA.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioFilterHBFGen_init_NoCoeffsA Not enough 'a' coefficients defined.");
	parseFilterNumberList(getAttrString("b"), 0.0, listB);
	if (listB.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioFilterHBFGen_init_NoCoeffsB Not enough 'b' coefficients defined.");
	// Equal lengths matter because generate picks the kernel set from the count of listA alone,
	// though the stage carries both lists.
	if (listA.count() != listB.count())
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioFilterHBFGen_init_CoeffsCountError Coefficient count should match in 'a' and 'b' coefficient lists.");
	// The kernels exist for 1 to 8 sections per branch.
	if (listA.count() > kMaxCoefficients)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioFilterHBFGen_init_TooManyCoeffs At most 8 'a' and 'b' coefficients are supported.");
	return nullptr;
}

void CAudioFilterHBFGen::generate(CAudioFilterChain& out, const CAudioFilterParams&, CBucketTable* context, double) const
{
	// The count doubles as the kernel key, which the checks in init hold to 1 to 8.
	CAudioFilterStage* stage = appendStage(out, context, listA.count());
	for (double a : listA)
		stage->coeffA.add(a);
	for (double b : listB)
		stage->coeffB.add(b);
}

} // namespace zem

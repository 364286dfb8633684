#pragma once

namespace zem {

// The values of one parameter element as a control sees them: an element has one to four
// values (the parameter's values per element); the positions beyond them are 0. Passed and
// returned by value.
struct CUIParamValues
{
	static constexpr int kMaxValues = 4;

	CUIParamValues() = default;
	// A single-value element, the common case of knobs, switches and sliders.
	CUIParamValues(double first) { values[0] = first; }
	CUIParamValues(double first, double second, double third = 0.0, double fourth = 0.0)
		: values{first, second, third, fourth}
	{
	}

	double& operator[](int index) { return values[index]; }
	double operator[](int index) const { return values[index]; }

	double values[kMaxValues] = {0.0, 0.0, 0.0, 0.0};
};

} // namespace zem

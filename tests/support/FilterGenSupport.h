#pragma once

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterParams.h"
#include "support/ConverterTree.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zem_test {

// Named generator values in registration order, as a filter module hands them over.
class CFilterValues
{
public:
	CFilterValues(std::initializer_list<std::pair<const char*, double>> entries)
	{
		for (const auto& [name, value] : entries)
		{
			names.findOrInsert(zem::CString(name))->value = static_cast<std::int32_t>(values.size());
			values.push_back(value);
		}
	}
	// The key filter's values: "freq" (Hz), "gain" (dB, handed over linear), "bw" (octaves).
	static CFilterValues band(double freq, double gainDb, double bw)
	{
		return CFilterValues({{"freq", freq}, {"gain", std::pow(10.0, gainDb / 20.0)}, {"bw", bw}});
	}
	zem::CAudioFilterParams params() const
	{
		return zem::CAudioFilterParams{&names, values.data(), static_cast<std::int32_t>(values.size()), nullptr};
	}

	zem::CTreeMap<zem::CString, std::int32_t> names;
	std::vector<double> values;
};

// A chain designed by `generator` (which must exist).
inline std::unique_ptr<zem::CAudioFilterChain> design(const zem::CAudioFilterGen* generator, const CFilterValues& values,
	double fs, zem::CBucketTable* context = nullptr)
{
	auto chain = std::make_unique<zem::CAudioFilterChain>();
	EXPECT_NE(generator, nullptr);
	if (generator != nullptr)
		generator->generate(*chain, values.params(), context, fs);
	return chain;
}

// The generator "shared::audio.flt.<name>" of the plug-in's shared tree.
inline zem::CAudioFilterGen* sharedGenerator(const CConverterTree& tree, const std::string& name)
{
	return dynamic_cast<zem::CAudioFilterGen*>(tree.root->findObject(zem::CString(("shared::audio.flt." + name).c_str())));
}

} // namespace zem_test

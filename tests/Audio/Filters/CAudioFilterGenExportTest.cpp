#include "Audio/CBucketTable.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/MIRVO/MIRVOKernelInfo.h"
#include "Audio/MIRVO/MIRVOKernelSet.h"
#include "support/FilterGenSupport.h"
#include "support/FilterResponse.h"
#include "support/UniformNoise.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CFilterValues;

// Writes the shared designs and the half-band kernels' output for the scipy cross-check
// (tests/Audio/Filters/filter_responses.py), which runs this test with ZEM_FILTER_EXPORT naming
// the file to write.
TEST(CAudioFilterGen, ExportForTheResponseCheck)
{
	const char* path = std::getenv("ZEM_FILTER_EXPORT");
	if (path == nullptr)
		GTEST_SKIP() << "run by filter_responses.py";
	std::ofstream out(path);
	ASSERT_TRUE(out.good());
	out.precision(17);
	zem_test::CConverterTree tree;
	auto write = [&](const char* label, const char* name, const CFilterValues& values, double fs) {
		const auto chain = zem_test::design(zem_test::sharedGenerator(tree, name), values, fs);
		ASSERT_EQ(chain->stageCount(), 1) << label;
		const CAudioFilterStage& stage = *chain->stages[0];
		out << (stage.coeffA.count() == 3 ? "biquad " : "onepole ") << label << " " << fs;
		for (double c : stage.coeffA)
			out << " " << c;
		for (double c : stage.coeffB)
			out << " " << c;
		out << "\n";
	};
	write("lp2_rbj2", "lp2_rbj2", CFilterValues::band(1000.0, 0.0, 2.0), 48000.0);
	write("lp2_rbj", "lp2_rbj", CFilterValues::band(1000.0, 0.0, 2.0), 48000.0);
	write("lp2_rbj_quarter", "lp2_rbj", CFilterValues::band(12000.0, 0.0, 1.0), 48000.0);
	write("ls_rbj2", "ls_rbj2", CFilterValues::band(1000.0, 6.0, 1.0), 48000.0);
	write("hs_rbj2", "hs_rbj2", CFilterValues::band(1000.0, 6.0, 1.0), 48000.0);
	write("peak_1000_6_2", "peak_magnusB", CFilterValues::band(1000.0, 6.0, 2.0), 48000.0);
	write("peak_1000_-12_1", "peak_magnusB", CFilterValues::band(1000.0, -12.0, 1.0), 48000.0);
	write("peak_24.9_3.6_5", "peak_magnusB", CFilterValues::band(24.9, 3.6, 5.0), 48000.0);
	write("peak_19000_2.9_1.79", "peak_magnusB", CFilterValues::band(19000.0, 2.9, 1.79), 48000.0);
	write("peak_1000_0_2", "peak_magnusB", CFilterValues::band(1000.0, 0.0, 2.0), 48000.0);
	write("bp_1000_1", "bp2_magnusA", CFilterValues::band(1000.0, 0.0, 1.0), 48000.0);
	write("lp1", "lp1", CFilterValues({{"freq", 1000.0}}), 48000.0);
	write("hp1", "hp1", CFilterValues({{"freq", 1000.0}}), 48000.0);
	std::string error;
	auto* scaled = tree.create<CAudioFilterGen>("audio:fltgen-lphp1", {{"type", "2"}}, &error);
	ASSERT_EQ(error, "");
	const auto scaledChain = zem_test::design(scaled, CFilterValues({{"freq", 1000.0}}), 48000.0);
	const CAudioFilterStage& hp1g = *scaledChain->stages[0];
	out << "onepole hp1g 48000 " << hp1g.coeffA[0] << " " << hp1g.coeffA[1] << " " << hp1g.coeffB[0] << "\n";

	const std::vector<double> input = zem_test::uniformNoise(3000, 5);
	CBucketTable context;
	for (const char* name : {"hbf159t12", "hbf151t8"})
	{
		const auto chain = zem_test::design(zem_test::sharedGenerator(tree, name), CFilterValues({}), 96000.0, &context);
		const CAudioFilterStage& stage = *chain->stages[0];
		out << "halfband " << name << " " << stage.coeffA.count();
		for (double c : stage.coeffA)
			out << " " << c;
		for (double c : stage.coeffB)
			out << " " << c;
		out << "\n";
		std::vector<double> coefficients(static_cast<std::size_t>(stage.coefficientCount()));
		stage.copyCoefficients(coefficients.data());
		zem_test::CKernelStage run(stage.kernelSet->stateBytes);
		run.call(*stage.kernelSet->initKernel, coefficients, 96000.0);
		const std::vector<double> output = run.process(*stage.kernelSet->processKernel, input, 256);
		out << "run " << name << " " << input.size();
		for (double x : input)
			out << " " << x;
		for (double y : output)
			out << " " << y;
		out << "\n";
	}
	ASSERT_TRUE(out.good());
}

} // namespace
} // namespace ZEM_UNITY_ID

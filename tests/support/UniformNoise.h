#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace zem_test {

// n values uniform in [-1, 1), the same for the same seed on every machine's standard library.
inline std::vector<double> uniformNoise(std::size_t n, unsigned seed)
{
	std::mt19937 random(seed);
	std::uniform_real_distribution<double> uniform(-1.0, 1.0);
	std::vector<double> values(n);
	for (double& x : values)
		x = uniform(random);
	return values;
}

} // namespace zem_test

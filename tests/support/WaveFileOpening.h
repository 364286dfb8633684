#pragma once

#include "Other/CWaveFile.h"
#include "support/WaveTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// A file object over bytes in memory; the stream outlives the object's use of it.
struct COpened
{
	std::unique_ptr<zem::test::CTestMemoryStream> stream;
	std::unique_ptr<zem::CWaveFile> file;
	std::string error;
};

inline COpened openBytes(std::vector<std::uint8_t> bytes)
{
	COpened opened;
	opened.stream = std::make_unique<zem::test::CTestMemoryStream>(std::move(bytes));
	opened.file = std::make_unique<zem::CWaveFile>();
	opened.error = zem::test::takeErrorText(opened.file->openFile(opened.stream.get()));
	return opened;
}

} // namespace zem_test

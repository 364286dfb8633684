#pragma once

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zem_test {

inline bool sameBytes(const zem::CAudioParamStorage& a, const zem::CBuffer<std::uint8_t>& saved)
{
	zem::CWriteSeqBuffer out;
	zem::CErrorChain::release(a.save(out, -1));
	zem::CBuffer<std::uint8_t> now;
	out.takeData(now);
	return now.size() == saved.size() && (now.size() == 0 || std::memcmp(now.data(), saved.data(), now.size()) == 0);
}

// Feeds the bytes to a storage load (into a real or string storage holding values), to the value
// block reader (and writes what it read into the storage) and to the data set reader. False when
// a failed load changed the storage.
inline bool checkParamStorageBytes(const std::uint8_t* data, std::size_t size, bool strings)
{
	const auto count = static_cast<std::int32_t>(size);
	zem::CAudioParamStorage target;
	target.reset(1, strings ? zem::kParamDataString : zem::kParamDataReal, false, false);
	zem::CAudioParamData texts;
	const double values[2] = {static_cast<double>(texts.addString("a")), static_cast<double>(texts.addString("b"))};
	zem::CAudioParamValueBlock block;
	target.setBlockFormat(block);
	block.elementCount = 2;
	block.values = values;
	block.dataSet = &texts;
	target.setValues(block);

	zem::CWriteSeqBuffer out;
	zem::CErrorChain::release(target.save(out, -1));
	zem::CBuffer<std::uint8_t> before;
	out.takeData(before);
	zem::CMemoryReader reader(data, count);
	if (zem::CErrorChain* error = target.load(reader))
	{
		zem::CErrorChain::release(error);
		if (!sameBytes(target, before))
			return false;
	}

	zem::CAudioParamValueBuffer buffer;
	zem::CAudioParamValueBlock read;
	zem::CMemoryReader blockReader(data, count);
	if (zem::CErrorChain* error = zem::readParamValues(buffer, blockReader, read, nullptr))
		zem::CErrorChain::release(error);
	else
		target.setValues(read);

	zem::CAudioParamData set;
	zem::CMemoryReader setReader(data, count);
	zem::CErrorChain::release(set.load(setReader));
	return true;
}

} // namespace zem_test

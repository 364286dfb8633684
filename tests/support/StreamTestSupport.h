#pragma once

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CPosStream.h"
#include "Core/CString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace zem::test {

// Keeps every byte and the size of every write call; can be told to fail from a given call on.
class CRecordingOutput : public COutputStream
{
public:
	CErrorChain* write(const void* source, std::int32_t count) override
	{
		calls.push_back(count);
		if (failFromCall >= 0 && static_cast<int>(calls.size()) > failFromCall)
			return CErrorChain::add(nullptr, "tests/Recording", 1, emptyString, "@zemstr_test_write_Failed Write refused.");
		const auto* bytes = static_cast<const std::uint8_t*>(source);
		if (count > 0)
			data.insert(data.end(), bytes, bytes + count);
		return nullptr;
	}

	std::vector<std::int32_t> calls;
	std::vector<std::uint8_t> data;
	int failFromCall = -1;
};

// An input stream that cannot tell its size or position (like a zip or host stream), over bytes.
class CSequentialInput : public CInputStream
{
public:
	explicit CSequentialInput(const std::vector<std::uint8_t>& bytes) : m_reader(bytes.data(), static_cast<std::int32_t>(bytes.size())) {}

	CErrorChain* read(void* target, std::int32_t count) override
	{
		reads.push_back(count);
		return m_reader.read(target, count);
	}

	std::vector<std::int32_t> reads;

private:
	CMemoryReader m_reader;
};

inline std::vector<std::uint8_t> countBytes(std::uint32_t count)
{
	return {std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16), std::uint8_t(count >> 24)};
}

// The chain's text, releasing it; empty for success.
inline CString takeChainText(CErrorChain* chain)
{
	CString text;
	CErrorChain::takeText(chain, text, true);
	return text;
}

inline bool contains(const CString& text, const char* part)
{
	return text.find(part) >= 0;
}

// Where a stream stands; -1 when it cannot tell.
inline std::int64_t positionOf(CPosStream& stream)
{
	std::int64_t position = -1;
	EXPECT_EQ(stream.getPosition(&position), nullptr);
	return position;
}

} // namespace zem::test

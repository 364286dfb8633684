#pragma once

#include "Core/CResourceReader.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace zem::tools {

// Resources a build tool registers for its run: framed as the build frames embedded blobs (a
// u32 byte count, then the bytes) and kept for the object's life, as the registry expects.
// Links the framework: only for the tools that load object trees.
class CToolResources
{
public:
	void add(const std::string& name, const std::vector<std::uint8_t>& bytes)
	{
		std::vector<std::uint32_t>& blob = m_blobs.emplace_back(1 + (bytes.size() + 3) / 4);
		auto* raw = reinterpret_cast<unsigned char*>(blob.data());
		const auto count = static_cast<std::uint32_t>(bytes.size());
		for (int i = 0; i < 4; ++i)
			raw[i] = static_cast<unsigned char>(count >> (8 * i));
		if (!bytes.empty())
			std::memcpy(raw + 4, bytes.data(), bytes.size());
		const std::string& stored = m_names.emplace_back(name);
		const CResourceTableEntry table[] = {{raw, stored.c_str()}, {nullptr, nullptr}};
		CResourceReader::registerResources(table);
	}

private:
	std::deque<std::vector<std::uint32_t>> m_blobs;
	std::deque<std::string> m_names;
};

} // namespace zem::tools

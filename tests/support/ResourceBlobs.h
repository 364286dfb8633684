#pragma once

#include "Core/CResourceReader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// Registers bytes as an embedded resource, framed as the build frames blobs. The blob stays
// for the process's life, as the registry expects of the library's constant data.
inline void registerBlob(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
	static std::vector<std::unique_ptr<std::vector<std::uint32_t>>> blobs;
	static std::vector<std::unique_ptr<std::string>> names;
	auto blob = std::make_unique<std::vector<std::uint32_t>>(1 + (bytes.size() + 3) / 4);
	auto* raw = reinterpret_cast<unsigned char*>(blob->data());
	const auto count = static_cast<std::uint32_t>(bytes.size());
	for (int i = 0; i < 4; ++i)
		raw[i] = static_cast<unsigned char>(count >> (8 * i));
	if (!bytes.empty())
		std::memcpy(raw + 4, bytes.data(), bytes.size());
	names.push_back(std::make_unique<std::string>(name));
	const zem::CResourceTableEntry table[] = {{raw, names.back()->c_str()}, {nullptr, nullptr}};
	zem::CResourceReader::registerResources(table);
	blobs.push_back(std::move(blob));
}

} // namespace zem_test

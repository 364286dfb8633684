#pragma once

#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CString.h"
#include "Core/CTemplateData.h"
#include "Core/CZemMemAllocator.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace zem_test {

// Loads arbitrary bytes as a compiled XML resource into a fresh tree (beside a shared root, as
// in the plug-in) and then expands every run-time template the load left, a few rounds deep.
// Damage must end in error chains, never in a crash or an overrun; returns whether the load
// itself succeeded.
inline bool loadCompiledXMLBytes(const std::uint8_t* data, std::size_t size)
{
	static const char* const kName = "fuzz/compiled.xml";
	// Exactly the blob's size, so that a sanitizer sees any read past its end.
	std::vector<unsigned char> blob(4 + size);
	const std::uint32_t count = static_cast<std::uint32_t>(size);
	for (int i = 0; i < 4; ++i)
		blob[static_cast<std::size_t>(i)] = static_cast<unsigned char>(count >> (8 * i));
	if (size > 0)
		std::memcpy(blob.data() + 4, data, size);
	const zem::CResourceTableEntry table[] = {{blob.data(), kName}, {nullptr, nullptr}};
	zem::CResourceReader::registerResources(table);

	zem::CObject* const previousShared = zem::CObject::sharedObject();
	zem::CObject* shared = zem::zemNew<zem::CObject>();
	shared->initRoot();
	zem::CObject::setSharedObject(shared);
	zem::CObject* root = zem::zemNew<zem::CObject>();
	root->initRoot();

	zem::CErrorChain* error = root->loadXMLData(zem::CString(kName), false);
	const bool loaded = error == nullptr;
	zem::CErrorChain::release(error);

	std::set<const zem::CObject*> expanded;
	for (int round = 0; round < 3; ++round)
	{
		std::vector<zem::CObject*> templates;
		std::vector<zem::CObject*> pending{root};
		while (!pending.empty() && templates.size() < 32)
		{
			zem::CObject* object = pending.back();
			pending.pop_back();
			// The loading root itself may hold the data; only a child is found by name.
			if (object->getTemplateData() != nullptr && object->getParent() != nullptr && expanded.insert(object).second)
				templates.push_back(object);
			for (int i = 0; i < object->getChildCount(); ++i)
				pending.push_back(object->getChild(i));
		}
		for (zem::CObject* found : templates)
		{
			zem::CObject* instance = nullptr;
			zem::CErrorChain::release(
				found->getParent()->createChild(instance, found->getShortName(), zem::CString("instance"), true));
		}
	}

	root->release();
	shared->release();
	zem::CObject::setSharedObject(previousShared);
	// The registry must not keep pointing at the freed blob.
	alignas(4) static const unsigned char kEmpty[] = {0, 0, 0, 0};
	const zem::CResourceTableEntry reset[] = {{kEmpty, kName}, {nullptr, nullptr}};
	zem::CResourceReader::registerResources(reset);
	return loaded;
}

} // namespace zem_test

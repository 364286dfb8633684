#pragma once

// Helpers for the tests of value lists, dynamic lists and group selectors: list texts as
// strings, a counter of an object's events and a recorder of "group-change". No test framework
// here.
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CStringList.h"
#include "support/ErrorText.h"
#include "support/TestTags.h"
#include "support/UIParamTree.h"

#include <string>
#include <vector>

namespace zem_test {

using Texts = std::vector<std::string>;

inline Texts textsOf(const zem::CStringList& list)
{
	Texts result;
	for (const zem::CString* entry : list)
		result.push_back(text(*entry));
	return result;
}

inline zem::CStringList stringListOf(const Texts& texts)
{
	zem::CStringList list;
	for (const std::string& entry : texts)
		list.add(entry.c_str());
	return list;
}

// "test:group-listener": counts "group-change" in "count" and keeps the last "index" in "index".
inline void registerGroupListenerTag()
{
	registerTag("test:group-listener", &createObject<zem::CObject>, [](zem::CClassDescriptor& descriptor) {
		descriptor.bindEventParams("group-change", [](zem::CObject* object, zem::CAttrMap& params) -> zem::CErrorChain* {
			zem::CAttrValue* index = params.findValueCStr("index");
			if (zem::CErrorChain* error = object->setAttrInt(zem::CString("index"), index != nullptr ? index->getInt() : -99, true))
				return error;
			return object->setAttrInt(zem::CString("count"), object->getAttrInt("count") + 1, true);
		});
	});
}

// An object below parent that counts the events named of the sender (test:event-counter); its
// "count" attribute holds the number heard.
inline zem::CObject* countEvents(zem::CObject* parent, const std::string& name, const zem::CObject* sender, const char* event)
{
	registerUIParamTestTags();
	zem::CObject* counter = nullptr;
	zem::CErrorChain::logAndRelease(parent->createChild(counter, zem::CString("test:event-counter"), zem::CString(name.c_str()), false));
	if (counter != nullptr && sender != nullptr)
		counter->listenObject(sender->getFullName(), zem::CString(event), zem::CString("count"));
	return counter;
}

// A group listener below parent that follows the sender's "group-change".
inline zem::CObject* listenGroups(zem::CObject* parent, const std::string& name, const zem::CObject* sender)
{
	registerGroupListenerTag();
	zem::CObject* listener = nullptr;
	zem::CErrorChain::logAndRelease(
		parent->createChild(listener, zem::CString("test:group-listener"), zem::CString(name.c_str()), false));
	if (listener != nullptr && sender != nullptr)
		listener->listenObject(sender->getFullName(), zem::CString("group-change"), zem::CString("group-change"));
	return listener;
}

} // namespace zem_test

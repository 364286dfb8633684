#include "KespCompressor/CCreatorTables.h"

#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CreatorClassHeaders.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace zem {

namespace {

#define ZEM_CLASS(Class, Base, Path) ZEM_CLASS_INFO(Class, Base, Path)
#define ZEM_TAG(tag, Class)
#define ZEM_ATTR(Class, name, method)
#define ZEM_EVENT(Class, name, method)
#define ZEM_EVENT_PARAMS(Class, name, method)

template <typename T>
struct CClassInfo;

// Base and header of each class; a row whose base is not the class's primary base stops the
// build here.
#define ZEM_CLASS_INFO(Class, BaseClass, Path) \
	template <> \
	struct CClassInfo<Class> \
	{ \
		using Base = BaseClass; \
		static constexpr const char* path = Path; \
		static_assert(std::is_base_of_v<BaseClass, Class>, "a class row names a base the class does not have"); \
	};
#include "KespCompressor/CreatorTags.def"
#undef ZEM_CLASS

// Where a thunk adds itself to an error its handler returns. A class that records the line of a
// handler's declaration (ZEM_HANDLER_LINE) names its header and that line; every other handler
// names the row that bound it (the table's file and the row's line).
constexpr const char* kRowSource = "KespCompressor/CreatorTags.def";
#define ZEM_HANDLER_PATH_OF(Class, method) \
	[]<typename C>(C*) -> const char* { \
		if constexpr (requires { C::method##Line; }) \
			return CClassInfo<C>::path; \
		else \
			return kRowSource; \
	}(static_cast<Class*>(nullptr))
#define ZEM_HANDLER_LINE_OF(Class, method) \
	[]<typename C>(C*) { \
		if constexpr (requires { C::method##Line; }) \
			return C::method##Line; \
		else \
			return __LINE__; \
	}(static_cast<Class*>(nullptr))

// A class's own names, from the rows below its class row.
template <typename T>
void bindOwnNames([[maybe_unused]] CClassDescriptor& descriptor)
{
#define ZEM_CLASS(Class, Base, Path)
#undef ZEM_ATTR
#undef ZEM_EVENT
#undef ZEM_EVENT_PARAMS
#define ZEM_ATTR(Class, name, method) \
	if constexpr (std::is_same_v<T, Class>) \
		descriptor.bindAttr(name, [](CObject* object, CAttrValue& value) -> CErrorChain* { \
			return CErrorChain::passUp(static_cast<Class*>(object)->method(value), ZEM_HANDLER_PATH_OF(Class, method), ZEM_HANDLER_LINE_OF(Class, method)); \
		});
#define ZEM_EVENT(Class, name, method) \
	if constexpr (std::is_same_v<T, Class>) \
		descriptor.bindEvent(name, [](CObject* object) -> CErrorChain* { \
			return CErrorChain::passUp(static_cast<Class*>(object)->method(), ZEM_HANDLER_PATH_OF(Class, method), ZEM_HANDLER_LINE_OF(Class, method)); \
		});
#define ZEM_EVENT_PARAMS(Class, name, method) \
	if constexpr (std::is_same_v<T, Class>) \
		descriptor.bindEventParams(name, [](CObject* object, CAttrMap& params) -> CErrorChain* { \
			return CErrorChain::passUp(static_cast<Class*>(object)->method(params), ZEM_HANDLER_PATH_OF(Class, method), ZEM_HANDLER_LINE_OF(Class, method)); \
		});
#include "KespCompressor/CreatorTags.def"
}

// The base's names first, so that the class's own bindings replace the base's of one name.
template <typename T>
void registerClass(CClassDescriptor& descriptor)
{
	using Base = typename CClassInfo<T>::Base;
	if constexpr (!std::is_same_v<Base, CCheckedObject>)
		registerClass<Base>(descriptor);
	bindOwnNames<T>(descriptor);
}

template <typename T>
CObject* createObject()
{
	return zemNew<T>();
}

#undef ZEM_CLASS
#undef ZEM_TAG
#undef ZEM_ATTR
#undef ZEM_EVENT
#undef ZEM_EVENT_PARAMS
#undef ZEM_CLASS_INFO
#undef ZEM_HANDLER_LINE_OF
#undef ZEM_HANDLER_PATH_OF

#define ZEM_CLASS(Class, Base, Path)
#define ZEM_TAG(tag, Class) CCreatorEntry{tag, &createObject<Class>, &registerClass<Class>},
#define ZEM_ATTR(Class, name, method)
#define ZEM_EVENT(Class, name, method)
#define ZEM_EVENT_PARAMS(Class, name, method)
constexpr CCreatorEntry kRows[] = {
#include "KespCompressor/CreatorTags.def"
};
#undef ZEM_CLASS
#undef ZEM_TAG
#undef ZEM_ATTR
#undef ZEM_EVENT
#undef ZEM_EVENT_PARAMS

constexpr int kTagCount = static_cast<int>(std::size(kRows));
constexpr int kTableCount = CCreatorTables::kTableCount;
// Entries of the largest table plus its end marker.
constexpr int kTableRoom = (kTagCount + kTableCount - 1) / kTableCount + 1;

// Byte order: capitals before small letters.
constexpr int compareTags(const char* a, const char* b)
{
	while (*a != '\0' && *a == *b)
	{
		++a;
		++b;
	}
	return static_cast<int>(static_cast<unsigned char>(*a)) - static_cast<int>(static_cast<unsigned char>(*b));
}

constexpr std::array<CCreatorEntry, kTagCount> sortedRows()
{
	std::array<CCreatorEntry, kTagCount> rows{};
	std::copy(std::begin(kRows), std::end(kRows), rows.begin());
	std::sort(rows.begin(), rows.end(),
		[](const CCreatorEntry& a, const CCreatorEntry& b) { return compareTags(a.tag, b.tag) < 0; });
	return rows;
}

constexpr std::array<CCreatorEntry, kTagCount> kSorted = sortedRows();

constexpr bool tagsAreUnique()
{
	for (int i = 1; i < kTagCount; ++i)
		if (compareTags(kSorted[i - 1].tag, kSorted[i].tag) == 0)
			return false;
	return true;
}
static_assert(tagsAreUnique(), "a tag is listed twice in KespCompressor/CreatorTags.def");

using CTable = std::array<CCreatorEntry, kTableRoom>;

// Entries not dealt stay end markers.
constexpr std::array<CTable, kTableCount> dealtTables()
{
	std::array<CTable, kTableCount> tables{};
	for (int i = 0; i < kTagCount; ++i)
		tables[i % kTableCount][i / kTableCount] = kSorted[i];
	return tables;
}

constexpr std::array<CTable, kTableCount> kTables = dealtTables();

} // namespace

const CCreatorEntry* CCreatorTables::table(int index)
{
	return index >= 0 && index < kTableCount ? kTables[index].data() : nullptr;
}

int CCreatorTables::tagCount()
{
	return kTagCount;
}

int CCreatorTables::registerAll()
{
	CClassRegistry::objectDescriptor().bindEventParams("release-child-bridged", &CObject::onReleaseChildBridgedThunk);
	int failed = 0;
	for (int k = 0; k < kTableCount; ++k)
	{
		if (CErrorChain* error = CClassRegistry::registerCreators(table(k)))
		{
			CErrorChain::logAndRelease(error);
			++failed;
		}
	}
	return failed;
}

} // namespace zem

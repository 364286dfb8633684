// CObject: loading compiled XML, run-time templates and schemes.
#include "Core/CObject.h"

#include "Core/CBuffer.h"
#include "Core/CLogWriter.h"
#include "Core/CProcessValues.h"
#include "Core/CResourceReader.h"
#include "Core/CStringList.h"
#include "Core/CTemplateData.h"
#include "Core/CXMLCursor.h"
#include "Core/CXMLStringPool.h"
#include "Core/CZemMemAllocator.h"

#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("Core/CObject");

namespace {

const char* const kNoTemplate = "@zemstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.";
const char* const kInvalidObjectClass =
	"@zemstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child tag '%1', child name '%2').";
const char* const kReadOnlyScheme =
	"@zemstr_CObject_processSchemeAttribute_ReadOnlyScheme Attaching to read-only scheme '%1' is an error.";
const char* const kCircularScheme = "@zemstr_CObject_processSchemeAttribute_CircularSchemeRef Circular scheme '%1' reference.";
// truncated() fills the placeholders in order: 4 bytes wanted at offset 20 of a 22-byte cursor
// read "4 bytes needed at offset 20 of 22".
const char* const kTruncated =
	"@zemstr_CObject_loadXMLNode_Truncated Damaged compiled XML: %1 bytes needed at offset %2 of %3.";
const char* const kBadStringIndex =
	"@zemstr_CObject_loadXMLNode_BadStringIndex Damaged compiled XML: string %1 requested at offset %2, the pool holds %3.";
const char* const kTooDeep = "@zemstr_CObject_loadXMLNode_TooDeep Compiled XML nests elements deeper than %1 levels.";
const char* const kNotElement =
	"@zemstr_CObject_loadXMLNode_NotElement Damaged compiled XML: run-time template data at offset %1 holds no element.";
const char* const kTooLarge = "@zemstr_CObject_loadXMLData_TooLarge Compiled XML '%1' holds %2 bytes after its string pool.";

CString sizeText(std::size_t value)
{
	return CString::fromInt64(static_cast<std::int64_t>(value));
}

// Called only after a successful load. With started at 1.25 and the clock at 1.5, a resource
// "main" is logged as: loadXMLData "main" init time: 0.2500 s @ 1.5000 s.
void writeLoadLog(const CString& resource, double started, const CObject* object)
{
	const double now = secondsSinceStart();
	const CString name8 = resource.toNarrow();
	char times[96];
	// Only the two numbers go through the fixed buffer; the names are appended to the string, so a
	// long one is not cut off.
	std::snprintf(times, sizeof(times), "\" init time: %.4f s @ %.4f s", now - started, now);
	CString line("loadXMLData \"");
	line.append(name8);
	line.append(times);
	if (!object->getFullName().isEmpty())
	{
		line.append(" // ");
		line.append(object->getFullName());
	}
	CBuffer<std::uint8_t> utf8;
	line.toUTF8(utf8);
	writeLog(reinterpret_cast<const char*>(utf8.data()));
}

// Callers test cursor.has() and return this error before they read, so the offset is where the
// missing bytes should begin.
CErrorChain* truncated(const CXMLCursor& cursor, std::size_t needed)
{
	return ZEM_ERROR(nullptr, kTruncated, sizeText(needed), sizeText(cursor.offset()), sizeText(cursor.size()));
}

// The string at the u16 index under the cursor, or an error for an index beyond the pool.
CErrorChain* readString(CXMLCursor& cursor, const CXMLStringPool* pool, const CString*& text)
{
	// Taken before the read, so that an error points at the index itself and not behind it. The
	// caller has already checked that the two bytes are there.
	const std::size_t offset = cursor.offset();
	const std::uint16_t index = cursor.readU16();
	text = pool->string(index);
	if (text == nullptr)
		return ZEM_ERROR(nullptr, kBadStringIndex, sizeText(index), sizeText(offset), sizeText(pool->count()));
	return nullptr;
}

// An empty value and exactly "false" are never set, so absent, empty and false read alike.
bool isUnsetValue(const CString& value)
{
	return value.isEmpty() || value.equals("false");
}

} // namespace

// Loading

CErrorChain* CObject::loadXMLData(const CString& name, bool runRootLifecycle)
{
	// The resource is a string pool followed by one root node. Both branches below leave the
	// cursor on the first byte after the pool, and the same node loader then runs for either.
	const double started = secondsSinceStart();
	CResourceReader reader;
	if (CErrorChain* error = reader.open(name))
		return ZEM_PASS_UP_OBJ(error, getFullName());

	CXMLStringPool* pool = CXMLStringPool::create();
	CBuffer<std::uint8_t> rest;
	CXMLCursor cursor;
	bool inPlace = false;
	CErrorChain* error = nullptr;
	std::int64_t size = 0;
	std::int64_t position = 0;
	if (const std::uint8_t* direct = reader.getDirectData())
	{
		std::int64_t used = 0;
		error = reader.getSize(&size);
		if (error == nullptr)
			error = pool->assignInPlace(direct, size, used);
		cursor = CXMLCursor(direct, static_cast<std::size_t>(size));
		// This cursor spans the whole resource, so the bytes taken by the pool have to be stepped
		// over; the buffer in the other branch starts behind them.
		cursor.skip(static_cast<std::size_t>(used));
		inPlace = true;
	}
	else
	{
		error = pool->readStringPool(reader);
		if (error == nullptr)
			error = reader.getPosition(&position);
		if (error == nullptr)
			error = reader.getSize(&size);
		// The rest is read into a buffer whose size is an int, so the range is checked before the
		// casts below can change the number.
		if (error == nullptr && (size - position < 0 || size - position > INT32_MAX))
			error = ZEM_ERROR(nullptr, kTooLarge, name, CString::fromInt64(size - position));
		if (error == nullptr)
		{
			rest.resize(static_cast<int>(size - position));
			error = reader.read(rest.data(), rest.size());
			cursor = CXMLCursor(rest.data(), static_cast<std::size_t>(rest.size()));
		}
	}
	if (error == nullptr)
		error = loadXMLNode(cursor, pool, inPlace, runRootLifecycle, true, false, false);
	// Given up on success and failure alike, before the error is looked at, so no path out of here
	// skips it.
	pool->release();
	if (error != nullptr)
		return ZEM_PASS_UP_OBJ(error, getFullName());
	writeLoadLog(name, started, this);
	return nullptr;
}

// Loads one node into this object and calls itself for the children through loadXMLChildren. An
// element goes through attributes, init, postInit, children, initChilds in that order, so init
// sees the attributes and initChilds runs once the children are loaded. The skip flags let
// applyTemplateOrigin use one half of an element at a time.
CErrorChain* CObject::loadXMLNode(CXMLCursor& cursor, CXMLStringPool* pool, bool inPlace, bool runLifecycle,
	bool skipEntry, bool skipAttributes, bool skipChildren)
{
	// The root is entered at the cursor's starting depth and loadXMLChildren adds one per level,
	// which bounds the recursion on the stack.
	if (cursor.depth >= kMaxXMLDepth)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kTooDeep, CString::fromInt(kMaxXMLDepth));
	// Tag index and name index take two bytes each and the kind byte one, hence 5. For a child,
	// loadXMLChildren has already read the two indexes, which leaves 1.
	const std::size_t header = skipEntry ? 5 : 1;
	if (!cursor.has(header))
		return ZEM_PASS_UP_OBJ(truncated(cursor, header), getFullName());
	if (skipEntry)
		cursor.skip(4);
	const std::size_t kindOffset = cursor.offset();
	// Kind 0 is an element; any other value is handled as template data.
	if (cursor.readU8() != 0)
	{
		// A template is applied by halves of an element; data there would apply itself forever.
		if (skipAttributes || skipChildren)
			return ZEM_ERROR_OBJ(nullptr, getFullName(), kNotElement, sizeText(kindOffset));
		return ZEM_PASS_UP_OBJ(loadXMLDataNode(cursor, pool, inPlace), getFullName());
	}

	if (CErrorChain* error = loadXMLAttributes(cursor, pool, skipAttributes))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (runLifecycle)
	{
		if (CErrorChain* error = init())
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = postInit())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (!skipChildren)
	{
		if (CErrorChain* error = loadXMLChildren(cursor, pool, inPlace))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (runLifecycle)
	{
		if (CErrorChain* error = initChilds())
			return ZEM_PASS_UP_OBJ(error, getFullName());
		m_initState = kLoaded;
	}
	return nullptr;
}

// Layout: a u16 count, then for each attribute a u16 name index and a u16 value index. Three
// attributes take 3 * 4 = 12 bytes after the count.
CErrorChain* CObject::loadXMLAttributes(CXMLCursor& cursor, CXMLStringPool* pool, bool skip)
{
	if (!cursor.has(2))
		return truncated(cursor, 2);
	const std::size_t bytes = std::size_t(cursor.readU16()) * 4;
	if (!cursor.has(bytes))
		return truncated(cursor, bytes);
	if (skip)
	{
		// The attributes must still be stepped over, because the child count follows them
		// directly.
		cursor.skip(bytes);
		return nullptr;
	}
	// Each turn reads exactly four bytes and the length is a multiple of four, so the position
	// meets the end exactly. Both indexes are read before an unset value is passed over, or the
	// next pair would start in the wrong place.
	for (const std::uint8_t* end = cursor.position + bytes; cursor.position != end;)
	{
		const CString* name = nullptr;
		const CString* value = nullptr;
		if (CErrorChain* error = readString(cursor, pool, name))
			return error;
		if (CErrorChain* error = readString(cursor, pool, value))
			return error;
		if (isUnsetValue(*value))
			continue;
		if (CErrorChain* error = setAttr(*name, *value, false))
			return error;
	}
	return nullptr;
}

CErrorChain* CObject::loadXMLChildren(CXMLCursor& cursor, CXMLStringPool* pool, bool inPlace)
{
	if (!cursor.has(2))
		return truncated(cursor, 2);
	const std::uint16_t count = cursor.readU16();
	for (std::uint16_t i = 0; i < count; ++i)
	{
		if (!cursor.has(4))
			return truncated(cursor, 4);
		const CString* tag = nullptr;
		const CString* name = nullptr;
		if (CErrorChain* error = readString(cursor, pool, tag))
			return error;
		if (CErrorChain* error = readString(cursor, pool, name))
			return error;

		CObject* child = nullptr;
		if (CErrorChain* error = addChild(*tag, *name, child, false))
			return error;
		// Depth is restored before the error is examined, so siblings are counted from the same
		// level.
		++cursor.depth;
		CErrorChain* error = child->loadXMLNode(cursor, pool, inPlace, true, false, false, false);
		--cursor.depth;
		// Only the failing child is released here; siblings loaded before it stay attached.
		if (error != nullptr)
		{
			child->release();
			return error;
		}
		// Known only after the child's node has been read, since that is what sets its template
		// data. A later child with the same short name takes over the entry.
		if (child->m_templateData != nullptr)
			m_templates.findOrInsert(child->getShortName())->value = child;
	}
	return nullptr;
}

// Keeps the node's bytes unparsed as this object's template data; they are read as an element only
// when applyTemplateOrigin runs on an object that has this one as its origin.
CErrorChain* CObject::loadXMLDataNode(CXMLCursor& cursor, CXMLStringPool* pool, bool inPlace)
{
	// Two bytes of tag index and four of length; the length is then checked against what is left
	// before it is used.
	if (!cursor.has(6))
		return truncated(cursor, 6);
	const CString* tag = nullptr;
	if (CErrorChain* error = readString(cursor, pool, tag))
		return error;
	const std::uint32_t length = cursor.readU32();
	if (!cursor.has(length))
		return truncated(cursor, length);

	CTemplateData* data = zemNew<CTemplateData>(pool, *tag, cursor.position, length, inPlace);
	zemDelete(m_templateData);
	m_templateData = data;
	cursor.skip(length);

	// A data node has no attributes or children to load, and init is not called on this path.
	if (CErrorChain* error = postInit())
		return error;
	if (CErrorChain* error = initChilds())
		return error;
	m_initState = kLoaded;
	return nullptr;
}

// Templates

CObject* CObject::findTemplate(const CString& name) const
{
	// The nearest definition wins: this object first, then each ancestor, and the shared object
	// only when none of them has the name.
	for (const CObject* object = this; object != nullptr; object = object->m_parent)
		if (CObject* const* found = object->m_templates.findValue(name))
			return *found;
	if (s_sharedObject != nullptr)
		if (CObject* const* found = s_sharedObject->m_templates.findValue(name))
			return *found;
	return nullptr;
}

// The entry is erased only if it still refers to this child, since a sibling with the same short
// name may have replaced it.
void CObject::forgetTemplate(CObject* child)
{
	auto* entry = m_templates.find(child->getShortName());
	if (entry != nullptr && entry->value == child)
		m_templates.erase(entry);
}

// With children false only the attributes of the template are applied, with true only its
// children. m_templateOrigin must be set; an origin without template data adds nothing.
CErrorChain* CObject::applyTemplateOrigin(bool children)
{
	const CTemplateData* data = m_templateOrigin->m_templateData;
	if (data == nullptr)
		return nullptr;
	CXMLCursor cursor(data->data(), data->length());
	// The lifecycle is off because the element's content goes into an object whose init steps are
	// run elsewhere, as initCreatedChild does.
	return loadXMLNode(cursor, data->pool(), data->isInPlace(), false, true, children, !children);
}

CErrorChain* CObject::createChild(CObject*& child, const CString& templateOrTag, const CString& name,
	bool requireTemplate, CAttrMap* initAttrs, CAttrMap* attrs)
{
	// If attaching fails, child stays null. If initialising fails, the error is returned with
	// child already pointing at the attached object.
	child = nullptr;
	CObject* created = nullptr;
	if (CErrorChain* error = createChildAttached(created, templateOrTag, name, requireTemplate))
		return error;
	child = created;
	return initCreatedChild(created, initAttrs, attrs);
}

CErrorChain* CObject::createChildAttached(
	CObject*& child, const CString& templateOrTag, const CString& name, bool requireTemplate)
{
	child = nullptr;
	// Without requireTemplate the text may also be a plain tag, and addChild settles what it
	// creates.
	if (requireTemplate && !hasTemplate(templateOrTag))
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kNoTemplate, templateOrTag);
	CObject* created = nullptr;
	if (CErrorChain* error = addChild(templateOrTag, name, created, true))
	{
		// Nothing is handed out before the child is complete enough to be initialised.
		if (created != nullptr)
			created->release();
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// addChild can succeed without producing an object, which is reported here as an invalid
	// class.
	if (created == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kInvalidObjectClass, templateOrTag, name);
	child = created;
	return nullptr;
}

CErrorChain* CObject::createChildClassError(CObject* child, const CString& templateOrTag, const CString& name)
{
	// Both strings are read after the release, so they must not belong to the child.
	child->release();
	return ZEM_ERROR_OBJ(nullptr, getFullName(), kInvalidObjectClass, templateOrTag, name);
}

// Initial attributes are set before init so that it can rely on them; each later step runs only if
// the one before it succeeded.
CErrorChain* CObject::initCreatedChild(CObject* child, CAttrMap* initAttrs, CAttrMap* attrs)
{
	child->m_initAttrs = initAttrs;
	if (attrs != nullptr)
	{
		if (CErrorChain* error = child->applyAttrMap(*attrs, false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	CErrorChain* error = child->init();
	// The map belongs to the caller and is not used after init.
	child->m_initAttrs = nullptr;
	if (error == nullptr)
		error = child->postInit();
	if (error == nullptr)
		error = child->initChilds();
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

// Schemes

CErrorChain* CObject::processSchemeAttribute(const CString& value, bool runNow)
{
	// The first piece names the scheme and the rest choose attributes. With "s width height=w" and
	// a scheme holding width 5 and height 7, this object gets width 5 and w 7. A lone "s" copies
	// all attributes except the two excluded below.
	CStringList pieces;
	value.split(pieces, ' ', true, true);
	if (pieces.isEmpty())
		return nullptr;
	const CString& schemeName = *pieces[0];
	CObject* scheme = findAttrSource(schemeName);
	// An unknown scheme name is not an error: nothing is attached or copied.
	if (scheme == nullptr)
		return nullptr;
	if (scheme->m_readOnly)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kReadOnlyScheme, schemeName);
	if (scheme == this)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kCircularScheme, schemeName);

	// In the one-piece form this call adds no name pairs to the entry.
	scheme->m_attrListeners.findOrInsert(this);
	// Both sides know the relation before any value moves, so that deinit of either side
	// ends it even when a copy below fails.
	m_attrSources.findOrInsert(scheme);

	CErrorChain* error = nullptr;
	if (pieces.count() == 1)
	{
		// Names first: handlers run by the copies may change the scheme's map.
		CStringList attributes;
		for (CAttrMap::Node& entry : scheme->m_attrs)
			attributes.add(entry.key);
		for (int i = 0; i < attributes.count() && error == nullptr; ++i)
		{
			const CString& attribute = *attributes[i];
			// The scheme's own name would rename this object.
			if (attribute.equals("full-name") || attribute.equals("scheme"))
				continue;
			// Looked up again because an earlier handler may have removed it, and copied because
			// the handler run by this assignment may change the scheme's map while the value is in
			// use.
			if (CAttrValue* found = scheme->m_attrs.findValue(attribute))
			{
				CAttrValue copy(*found);
				error = setAttrValue(attribute, copy, runNow);
			}
		}
	}
	for (int i = 1; i < pieces.count() && error == nullptr; ++i)
	{
		const CString& piece = *pieces[i];
		// For "height=w" the sign is at 6, so source is "height" and target "w"; without a sign
		// both are the whole piece.
		const int equals = piece.find("=");
		const CString source = equals < 0 ? piece : piece.substring(0, equals);
		const CString target = equals < 0 ? piece : piece.substring(equals + 1);
		// Looked up each time: a handler run by an earlier copy may have ended the relation.
		CNameMap* names = scheme->m_attrListeners.findValue(this);
		if (names == nullptr)
			break;
		// The pair is recorded even when the scheme has no such attribute yet. If a source is
		// listed twice, the later target replaces the earlier one in the map.
		names->findOrInsert(source)->value = target;
		// The pair for "scheme" is recorded, but its current value is not copied.
		if (source.equals("scheme"))
			continue;
		if (CAttrValue* found = scheme->m_attrs.findValue(source))
		{
			CAttrValue copy(*found);
			error = setAttrValue(target, copy, runNow);
		}
	}
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

} // namespace zem

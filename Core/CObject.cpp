/*
 * Implements a tree of named objects with attributes and events. addChild creates a child from its
 * tag, links it to its parent and gives it a unique name; init stores the initial attributes and
 * postInit runs the handlers queued meanwhile. Storing an attribute expands references in its
 * text, runs or queues its handler and passes the value on to bound objects. Paths, walked by
 * findObject, serve references, bindings and typed look-ups alike. Bindings are recorded on both
 * sides and listened events both here and in the registry, so that release can undo them.
 */
#include "Core/CObject.h"

#include "Core/CBuffer.h"
#include "Core/CEventRegistry.h"
#include "Core/CLogWriter.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CStringList.h"
#include "Core/CTemplateData.h"
#include "Core/CZemMemAllocator.h"

#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("Core/CObject");

CObject* CObject::s_sharedObject = nullptr;

namespace {

// The cached handler of an attribute the class does not handle.
const void* const kNoHandler = reinterpret_cast<const void*>(std::uintptr_t(1));

const char* const kAddChildReadOnly = "@zemstr_CObject_addChild_ReadOnly Error adding child to read-only object.";
const char* const kAddChildCreateFailed =
	"@zemstr_CObject_addChild_CreateFailed Object of tag '%1' could not be created (child name '%2').";
const char* const kRegisterCreatorTwice =
	"@zemstr_CObject_registerCreator Creator for '%1' has already been registered.";
const char* const kByAttrEmpty =
	"@zemstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty at %2.";
const char* const kByAttrFindError =
	"@zemstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent object '%2' ('%3') at %4.";
const char* const kByAttrCastError =
	"@zemstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' ('%3') of incompatible type at %4.";
const char* const kCheckedFindError = "@zemstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2') at %3.";
const char* const kUnknownEvent = "@zemstr_CObject_runEvent_UnknownEvent Unknown event '%1'.";
const char* const kCheckedCastError = "@zemstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2') at %3.";

void writeLogText(const CString& text)
{
	CBuffer<std::uint8_t> utf8;
	text.toUTF8(utf8);
	writeLog(reinterpret_cast<const char*>(utf8.data()));
}

// Log lines about an object end with its full name when it has one.
void writeObjectLog(CString line, const CObject* object)
{
	if (object != nullptr && !object->getFullName().isEmpty())
	{
		line.append(" // ");
		line.append(object->getFullName());
	}
	writeLogText(line);
}

// False when fewer characters are left than the prefix has, so charAt stays inside the text.
bool startsWith(const CString& text, int start, const char* prefix)
{
	int length = static_cast<int>(std::strlen(prefix));
	if (text.length() - start < length)
		return false;
	for (int i = 0; i < length; ++i)
		if (text.charAt(start + i) != static_cast<unsigned char>(prefix[i]))
			return false;
	return true;
}

int findChar(const CString& text, char32_t c, int start, int end)
{
	for (int i = start; i < end; ++i)
		if (text.charAt(i) == c)
			return i;
	return -1;
}

// Orders a key against text[start, end) as CString::compare orders two strings.
int compareKeyToRange(const CString& key, const CString& text, int start, int end)
{
	const int rangeLength = end - start;
	const int common = key.length() < rangeLength ? key.length() : rangeLength;
	if (!key.isWide() && !text.isWide())
	{
		// memcmp compares bytes as unsigned, which gives the same order as the character loop used
		// when either side is wide.
		int order = std::memcmp(key.narrowChars(), text.narrowChars() + start, static_cast<std::size_t>(common));
		if (order != 0)
			return order;
	}
	else
	{
		for (int i = 0; i < common; ++i)
		{
			char32_t a = key.charAt(i);
			char32_t b = text.charAt(start + i);
			if (a != b)
				return a < b ? -1 : 1;
		}
	}
	// With equal common parts the shorter one comes first: key "ab" against the range "abc" gives
	// 0 - 1 = -1.
	return int(key.length() > rangeLength) - int(key.length() < rangeLength);
}

// Map look-up by a range of a text, so that walking a path builds no strings.
template <typename V>
typename CTreeMap<CString, V>::Node* findRange(const CTreeMap<CString, V>& map, const CString& text, int start, int end)
{
	auto* node = map.root();
	while (node != nullptr)
	{
		int order = compareKeyToRange(node->key, text, start, end);
		if (order == 0)
			return node;
		// A positive order means that the node's key comes after the range, so the search goes
		// left. This finds entries only as long as compareKeyToRange orders exactly as the map
		// itself does.
		node = order > 0 ? node->leftNode() : node->rightNode();
	}
	return nullptr;
}

// Decimal digits only, within 32 bits.
bool parseIndex(const CString& text, int start, int end, std::int32_t& index)
{
	if (start >= end)
		return false;
	std::int64_t value = 0;
	for (int i = start; i < end; ++i)
	{
		char32_t c = text.charAt(i);
		if (c < '0' || c > '9')
			return false;
		value = value * 10 + (c - '0');
		// Checked after each digit, so the 64-bit value cannot overflow however long the text is.
		// "2147483647" passes and "2147483648" fails.
		if (value > INT32_MAX)
			return false;
	}
	index = static_cast<std::int32_t>(value);
	return true;
}

// "p#2" -> base end and index; no "#" or no number after it gives index 0.
void splitName(const CString& name, int& baseEnd, std::int32_t& index)
{
	const int hash = findChar(name, '#', 0, name.length());
	baseEnd = hash < 0 ? name.length() : hash;
	index = 0;
	// Everything after the first "#" must be a number: "p#2x" and "p#2#3" both give base "p" and
	// index 0.
	if (hash >= 0 && !parseIndex(name, hash + 1, name.length(), index))
		index = 0;
}

// Live bindings nested on this thread; a cycle of bindings ends at the limit.
thread_local int listenerDepth = 0;

} // namespace

CObject::~CObject()
{
	// Objects are deleted through release(), which already did this; a direct delete must
	// not leave the other side of a binding pointing here.
	dropAttrRelations();
	unlistenAll();
	// Children share the registry of their root, so only an object without a parent deletes it.
	// removeChild leaves the child's m_parent set, which keeps a released child from deleting a
	// registry that the rest of the tree still uses. unlistenAll needs the registry and therefore
	// runs before this.
	if (m_parent == nullptr && m_eventRegistry != nullptr)
		zemDelete(m_eventRegistry);
	zemDelete(m_templateData);
}

CObject* CObject::create()
{
	return zemNew<CObject>();
}

void CObject::registerHandlers(CClassDescriptor& descriptor)
{
	// The name must match the one releaseBridged posts.
	descriptor.bindEventParams("release-child-bridged", &CObject::onReleaseChildBridgedThunk);
}

CErrorChain* CObject::registerCreator(const CString& tag, CClassRegistry::FCreate create, CClassDescriptor* descriptor)
{
	if (!CClassRegistry::addCreator(tag, create, descriptor))
		return ZEM_ERROR(nullptr, kRegisterCreatorTwice, tag);
	return nullptr;
}

// Lifecycle

CErrorChain* CObject::init()
{
	// The template comes before the object's own initial attributes: where both set the same name,
	// the object's own value is the one that stays.
	if (m_templateOrigin != nullptr)
	{
		if (CErrorChain* error = applyTemplateOrigin(false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (m_initAttrs != nullptr)
	{
		// Passing false only queues the handlers. postInit runs them, once all initial values are
		// in place.
		if (CErrorChain* error = applyAttrMap(*m_initAttrs, false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	m_initState = kInitialized;
	return nullptr;
}

CErrorChain* CObject::postInit()
{
	// Runs what init queued. The second template pass, with true, follows only when all these
	// handlers have succeeded.
	if (CErrorChain* error = runDeferredAttrHandlers())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_initState = kPostInitialized;
	if (m_templateOrigin != nullptr)
		return ZEM_PASS_UP_OBJ(applyTemplateOrigin(true), getFullName());
	return nullptr;
}

CErrorChain* CObject::initChilds()
{
	// As long as no shared object is set, the object turns read-only here: later attribute stores
	// do nothing and report success, and addChild fails.
	if (s_sharedObject == nullptr)
		m_readOnly = true;
	m_initState = kChildsInitialized;
	return nullptr;
}

CErrorChain* CObject::onChildAdded(CObject*)
{
	return nullptr;
}

// Takes the child out of the array and the name map but neither deletes it nor clears its
// m_parent. A child that is not in the array is no error.
void CObject::removeChild(CObject* child)
{
	// Children are released last first, so the search starts at the end.
	for (int i = m_children.count() - 1; i >= 0; --i)
	{
		if (m_children[i] == child)
		{
			m_children.removeAt(i);
			break;
		}
	}
	if (child->m_templateData != nullptr)
		forgetTemplate(child);
	forgetChildName(child);
}

// May run twice, from release and again in part from the destructor: both steps empty their own
// records, so a repeat finds nothing to undo.
CErrorChain* CObject::deinit()
{
	unlistenAll();
	dropAttrRelations();
	return nullptr;
}

void CObject::detachFromParent()
{
	if (m_parent != nullptr)
		m_parent->removeChild(this);
}

CErrorChain* CObject::onListenedAttrChanged(CObject*, const CString& name, CAttrValue& value)
{
	// The source already expanded its text: passing it on must not expand it again.
	return ZEM_PASS_UP_OBJ(setAttrValueLiteral(name, value, true), getFullName());
}

// The receiving end of releaseBridged. The object to release comes as a full name in "sender" and
// is looked up only now, since it may have gone while the event was on its way; a name that finds
// nothing is ignored.
CErrorChain* CObject::onReleaseChildBridged(CAttrMap& params)
{
	CAttrValue* sender = params.findValueCStr("sender");
	if (sender == nullptr)
		return nullptr;
	CObject* object = findObject(sender->getString());
	// Only a descendant: releasing this object or an ancestor would pull the tree out from
	// under the handler that is running.
	for (CObject* above = object != nullptr ? object->m_parent : nullptr; above != nullptr; above = above->m_parent)
	{
		if (above == this)
		{
			object->release();
			break;
		}
	}
	return nullptr;
}

// Tree

void CObject::initRoot(CEventRegistry* registry)
{
	// The root takes the registry over: the destructor deletes it for an object without a parent.
	setEventRegistry(registry);
	m_parent = nullptr;
	m_scopeRoot = this;
	m_initAttrs = nullptr;
	m_templateOrigin = nullptr;
	m_attrHandlers = &CClassRegistry::objectDescriptor().attrHandlers;
	m_eventHandlers = &CClassRegistry::objectDescriptor().eventHandlers;
	m_deferred = nullptr;
}

// A tag with a registered creator gives an object of that class, wired to the class's handler
// tables; a null from the creator is passed on and becomes an error in addChild. An unknown tag
// still gives a plain CObject and a log line, except for the two tags tested below.
CObject* CObject::createByTag(const CString& tag, const CString& name, const CObject* parent)
{
	if (const CClassRegistry::CCreator* creator = CClassRegistry::findCreator(tag))
	{
		CObject* object = creator->create();
		if (object != nullptr)
		{
			object->m_attrHandlers = &creator->descriptor->attrHandlers;
			object->m_eventHandlers = &creator->descriptor->eventHandlers;
			object->m_deferred = nullptr;
		}
		return object;
	}

	CObject* object = zemNew<CObject>();
	object->m_attrHandlers = &CClassRegistry::objectDescriptor().attrHandlers;
	object->m_eventHandlers = &CClassRegistry::objectDescriptor().eventHandlers;
	if (!tag.equals("template") && !tag.equals("content"))
	{
		CString line("Creating CObject '");
		line.append(name);
		line.append("' (tag '");
		line.append(tag);
		line.append("')");
		writeObjectLog(line, parent);
	}
	return object;
}

// The child is linked, named and in m_children before onChildAdded hears of it, so an override
// finds it by name and by position. The child output is null when the object is read-only or
// creation fails, but an error from onChildAdded leaves it set, with the child still in the tree.
CErrorChain* CObject::addChild(const CString& tag, const CString& name, CObject*& child, bool useTemplates)
{
	child = nullptr;
	if (m_readOnly)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kAddChildReadOnly);

	// A template found for the tag supplies the class: the object is created with the tag stored
	// in the template, and m_templateOrigin lets init and postInit apply the template later.
	CObject* origin = useTemplates ? findTemplate(tag) : nullptr;
	const CString& classTag = origin != nullptr ? origin->m_templateData->tag() : tag;
	CObject* object = createByTag(classTag, name, this);
	if (object == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kAddChildCreateFailed, classTag, name);

	attachChild(object, classTag);
	object->m_templateOrigin = origin;
	child = object;
	nameChild(object, name);
	m_children.add(object);
	return ZEM_PASS_UP_OBJ(onChildAdded(object), getFullName());
}

// Hands down what the whole tree shares, the registry and the scope root. setEventRegistry also
// draws a listener id for the child.
void CObject::attachChild(CObject* child, const CString& tag)
{
	child->m_parent = this;
	child->m_scopeRoot = getScopeRoot();
	child->m_tag = tag;
	child->m_initAttrs = nullptr;
	child->setEventRegistry(m_eventRegistry);
}

// Keeps names unique under one parent with a map from base name to index to child. A free index is
// taken as asked for; otherwise the child gets the one after the largest. With "p" and "p#5"
// present, another "p" becomes "p#6".
void CObject::nameChild(CObject* child, const CString& name)
{
	int baseEnd = 0;
	std::int32_t index = 0;
	splitName(name, baseEnd, index);
	CString base = name.substring(0, baseEnd);

	CIndexMap& indices = m_childrenByName.findOrInsert(base)->value;
	if (indices.contains(index))
	{
		const std::int32_t largest = indices.last()->key;
		index = largest + 1;
		if (largest == INT32_MAX)
		{
			// Only a hostile name gets here; take the first free index instead.
			index = 1;
			while (indices.contains(index))
				++index;
		}
	}
	indices.findOrInsert(index)->value = child;

	CString fullName = getFullName();
	if (!fullName.isEmpty())
		fullName.append(".");
	fullName.append(base);
	// Index 0 is left out of the name: a child added as "p#0" is called "p".
	if (index != 0)
	{
		fullName.append("#");
		fullName.append(CString::fromInt(index));
	}
	// The full name lives in the child's own attribute "full-name", and m_fullName points straight
	// at that value, so the entry must stay in m_attrs for the life of the child.
	child->m_fullName = &child->m_attrs.findOrInsertCStr("full-name")->value;
	child->m_fullName->setFromString(fullName);
}

void CObject::forgetChildName(CObject* child)
{
	const CString shortName = child->getShortName();
	int baseEnd = 0;
	std::int32_t index = 0;
	splitName(shortName, baseEnd, index);
	auto* base = findRange(m_childrenByName, shortName, 0, baseEnd);
	CIndexMap::Node* entry = base != nullptr ? base->value.find(index) : nullptr;
	// The entry counts only if it holds this very child. A child named "a.b" has the short name
	// "b", which may find nothing or a sibling; the scan below then goes by pointer through all
	// names.
	if (entry == nullptr || entry->value != child)
	{
		// A name with a "." in it does not survive the round trip through the full name.
		entry = nullptr;
		for (base = m_childrenByName.first(); base != nullptr; base = m_childrenByName.next(base))
		{
			entry = base->value.first();
			while (entry != nullptr && entry->value != child)
				entry = CIndexMap::next(entry);
			if (entry != nullptr)
				break;
		}
		if (entry == nullptr)
			return;
	}
	base->value.erase(entry);
	if (base->value.isEmpty())
		m_childrenByName.erase(base);
}

void CObject::release()
{
	// In the base class this ends listening and bindings before the children go, so that what they
	// do on their way out no longer arrives here through them. release returns nothing, so an
	// error is logged.
	CErrorChain::logAndRelease(deinit());

	// A copy: each child takes itself out of the array as it goes.
	CArray<CObject*> children(m_children);
	// Each child calls removeChild on this object as it goes, so this object must live until the
	// loop is done.
	for (int i = children.count() - 1; i >= 0; --i)
		children[i]->release();

	detachFromParent();
	zemDelete(this);
}

// With "p", "p#1" and "p#6" present, "p" finds the lowest index, "p#" the highest (p#6) and "p#1"
// exactly that child. Anything after "#" that is not a number finds nothing.
CObject* CObject::findChildRange(const CString& text, int start, int end) const
{
	const int hash = findChar(text, '#', start, end);
	auto* base = findRange(m_childrenByName, text, start, hash < 0 ? end : hash);
	if (base == nullptr || base->value.isEmpty())
		return nullptr;
	const CIndexMap& indices = base->value;
	if (hash < 0)
		return indices.first()->value;
	if (hash + 1 == end)
		return indices.last()->value;
	std::int32_t index = 0;
	if (!parseIndex(text, hash + 1, end, index))
		return nullptr;
	CObject* const* child = indices.findValue(index);
	return child != nullptr ? *child : nullptr;
}

CObject* CObject::findChild(const CString& name) const
{
	return findChildRange(name, 0, name.length());
}

// Chooses where a path starts: "." or "^" at this object, "shared::" at the shared object's scope
// root with start set behind the 8 prefix characters, all else at this object's scope root. Null
// means that no shared object exists. The path must not be empty, since its first character is
// read; both callers check that.
const CObject* CObject::pathOrigin(const CString& path, int& start) const
{
	start = 0;
	const char32_t first = path.charAt(0);
	if (first == '.' || first == '^')
		return this;
	if (!startsWith(path, 0, "shared::"))
		return getScopeRoot();
	if (s_sharedObject == nullptr)
		return nullptr;
	start = 8;
	return s_sharedObject->getScopeRoot();
}

// Walks the path from left to right: "." ends a component and steps into that child, "^" steps up
// to the parent. From the object "a.b.c", ".d" finds "a.b.c.d" and "^d" finds "a.b.d". Null as
// soon as a step leads nowhere.
CObject* CObject::findObject(const CString& path) const
{
	const int length = path.length();
	if (length == 0)
		return nullptr;

	int start = 0;
	const CObject* current = pathOrigin(path, start);
	if (current == nullptr)
		return nullptr;
	// The walk already starts at the scope root for such a path, so "/a.b" and "a.b" find the same
	// object.
	if (path.charAt(0) == '/')
		start = 1;

	int componentStart = start;
	for (int i = start; i < length; ++i)
	{
		const char32_t c = path.charAt(i);
		if (c == '.')
		{
			// A "." with no name before it changes nothing, be it at the start of a path or
			// doubled as in "a..b".
			if (i > componentStart && (current = current->findChildRange(path, componentStart, i)) == nullptr)
				return nullptr;
			componentStart = i + 1;
		}
		else if (c == '^')
		{
			if ((current = current->m_parent) == nullptr)
				return nullptr;
			componentStart = i + 1;
		}
	}
	if (length > componentStart)
		current = current->findChildRange(path, componentStart, length);
	return const_cast<CObject*>(current);
}

// Turns a path into full names for messages, even where the walk fails: the name of the object
// reached is then joined with the missing rest. From the object "a.b", the path ".x.y" gives
// "a.b.x.y" when there is no child "x". A "shared::" path comes back unchanged while no shared
// object is set.
CString CObject::resolveFullName(const CString& path) const
{
	const int length = path.length();
	if (length == 0)
		return CString();

	int start = 0;
	const CObject* current = pathOrigin(path, start);
	if (current == nullptr)
		return path;

	// The reached object's name, or that name and the rest from the missing component on.
	auto unresolved = [&](const CObject* reached, int restStart) {
		CString text = reached->getFullName();
		if (!text.isEmpty())
			text.append(".");
		text.appendRange(path, restStart, -1);
		return text;
	};

	int componentStart = start;
	for (int i = start; i < length; ++i)
	{
		const char32_t c = path.charAt(i);
		if (c == '/')
		{
			current = getScopeRoot();
			componentStart = i + 1;
		}
		else if (c == '.')
		{
			if (i > componentStart)
			{
				const CObject* child = current->findChildRange(path, componentStart, i);
				if (child == nullptr)
					return unresolved(current, componentStart);
				if (i + 1 == length)
					return CString();
				current = child;
			}
			componentStart = i + 1;
		}
		else if (c == '^')
		{
			// Stepping above the root reaches nothing that has a name, so the result is empty.
			if ((current = current->m_parent) == nullptr)
				return CString();
			componentStart = i + 1;
		}
	}
	if (length > componentStart)
	{
		const CObject* child = current->findChildRange(path, componentStart, length);
		if (child == nullptr)
			return unresolved(current, componentStart);
		current = child;
	}
	return current->getFullName();
}

CString CObject::findObjectFullName(const CString& path) const
{
	const CObject* object = findObject(path);
	return object != nullptr ? object->getFullName() : CString();
}

// Goes by full names alone and does not walk the tree. The test for "." keeps "ab" from counting
// as inside "a", while "a.b" does. Everything is inside the empty name.
bool CObject::isInside(const CString& name) const
{
	if (name.isEmpty())
		return true;
	const CString& fullName = getFullName();
	return fullName.length() > name.length() && fullName.charAt(name.length()) == '.' &&
		compareKeyToRange(name, fullName, 0, name.length()) == 0;
}

bool CObject::isSelfOrInside(const CString& name) const
{
	return getFullName().equals(name) || isInside(name);
}

CString CObject::getShortName() const
{
	const CString& fullName = getFullName();
	const int dot = fullName.findLast(".");
	return dot < 0 ? fullName : fullName.substring(dot + 1);
}

// Attributes

CErrorChain* CObject::setAttr(const CString& name, const CString& text, bool runNow)
{
	return storeText(name, text, runNow, true);
}

// Literal text is stored as it is: "{" and "}" have no meaning in it.
CErrorChain* CObject::setAttrLiteral(const CString& name, const CString& text, bool runNow)
{
	return storeText(name, text, runNow, false);
}

CErrorChain* CObject::setAttrValue(const CString& name, CAttrValue& value, bool runNow)
{
	return storeValue(name, value, runNow, true);
}

CErrorChain* CObject::setAttrValueLiteral(const CString& name, CAttrValue& value, bool runNow)
{
	return storeValue(name, value, runNow, false);
}

CErrorChain* CObject::storeText(const CString& name, const CString& text, bool runNow, bool expand)
{
	// Nothing is stored in a read-only object or under an empty name, and the caller gets no error
	// to tell it so; the other setters do the same.
	if (m_readOnly || name.isEmpty())
		return nullptr;
	// A copy: the text may be this very attribute's string form.
	CString stored(text);
	if (expand)
		expandReferences(name, stored);
	CAttrValue& value = m_attrs.findOrInsert(name)->value;
	value.setFromString(stored);
	return ZEM_PASS_UP_OBJ(attrStored(name, value, runNow), getFullName());
}

CErrorChain* CObject::storeValue(const CString& name, CAttrValue& value, bool runNow, bool expand)
{
	if (m_readOnly || name.isEmpty())
		return nullptr;
	if (expand && value.type() == CAttrValue::kString && !value.isLiteral())
	{
		CString text(value.getString());
		// Once a reference has been replaced, the resulting text is stored without another
		// expansion. With nothing to replace, the value itself is copied below.
		if (expandReferences(name, text) > 0)
			return storeText(name, text, runNow, false);
	}
	CAttrValue& target = m_attrs.findOrInsert(name)->value;
	// The caller may pass this attribute's own stored value; it is not assigned to itself, but its
	// handler and listeners still run.
	if (&target != &value)
		target = value;
	return ZEM_PASS_UP_OBJ(attrStored(name, target, runNow), getFullName());
}

CErrorChain* CObject::setAttrInt(const CString& name, std::int32_t value, bool runNow)
{
	if (m_readOnly || name.isEmpty())
		return nullptr;
	CAttrValue& target = m_attrs.findOrInsert(name)->value;
	target.setInt(value);
	return ZEM_PASS_UP_OBJ(attrStored(name, target, runNow), getFullName());
}

CErrorChain* CObject::setAttrDouble(const CString& name, double value, bool runNow)
{
	if (m_readOnly || name.isEmpty())
		return nullptr;
	CAttrValue& target = m_attrs.findOrInsert(name)->value;
	target.setDouble(value);
	return ZEM_PASS_UP_OBJ(attrStored(name, target, runNow), getFullName());
}

CErrorChain* CObject::setAttrPtr(const CString& name, void* value, bool runNow)
{
	if (m_readOnly || name.isEmpty())
		return nullptr;
	CAttrValue& target = m_attrs.findOrInsert(name)->value;
	target.setPointer(value);
	return ZEM_PASS_UP_OBJ(attrStored(name, target, runNow), getFullName());
}

// The object's own handler comes before its listeners, so they get the value as the handler left
// it, and an error from the handler keeps them from being told. With runNow false the handler
// waits in the queue, but the listeners are told at once.
CErrorChain* CObject::attrStored(const CString& name, CAttrValue& value, bool runNow)
{
	if (CErrorChain* error = runAttrHandler(name, value, runNow))
		return error;
	return notifyAttrListeners(name, value);
}

CErrorChain* CObject::applyAttrMap(CAttrMap& attrs, bool runHandlers)
{
	if (m_readOnly)
		return nullptr;
	for (CAttrMap::Node& entry : attrs)
	{
		// Passing false queues the handlers, so that each one runs with all values of the map
		// stored, whatever their order.
		if (CErrorChain* error = setAttrValue(entry.key, entry.value, false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (runHandlers)
		return ZEM_PASS_UP_OBJ(runDeferredAttrHandlers(), getFullName());
	return nullptr;
}

CErrorChain* CObject::runAttrHandler(const CString& name, CAttrValue& value, bool runNow)
{
	// The look-up is done once and its result kept in the value. A miss is kept too, as
	// kNoHandler, so attributes without a handler do not search the map at each store.
	if ((value.flags() & CAttrValue::kHandlerResolved) == 0)
	{
		FAttrHandler* handler = m_attrHandlers != nullptr ? m_attrHandlers->findValue(name) : nullptr;
		value.setHandler(handler != nullptr && *handler != nullptr ? reinterpret_cast<const void*>(*handler) : kNoHandler);
	}
	if (value.handler() == kNoHandler)
		return nullptr;

	if (runNow)
	{
		FAttrHandler handler = reinterpret_cast<FAttrHandler>(const_cast<void*>(value.handler()));
		return ZEM_PASS_UP_OBJ(handler(this, value), getFullName());
	}
	// A value is in the queue at most once: three stores before the next run call the handler
	// once, with the last value. New entries go in front, so handlers run in the reverse order of
	// queueing.
	if ((value.flags() & CAttrValue::kQueued) == 0)
	{
		value.setQueued(m_deferred);
		m_deferred = &value;
	}
	return nullptr;
}

CErrorChain* CObject::runDeferredAttrHandlers()
{
	if (m_readOnly)
		return nullptr;
	CAttrValue* value = m_deferred;
	// The whole queue is taken off first. Values that the handlers queue start a new one, which is
	// left for a later run.
	m_deferred = nullptr;
	while (value != nullptr)
	{
		// The link is read before the value leaves the queue, and the flag is cleared before the
		// handler runs, so that the handler can queue this same value again.
		CAttrValue* next = value->nextDeferred();
		value->clearQueued();
		FAttrHandler handler = reinterpret_cast<FAttrHandler>(const_cast<void*>(value->handler()));
		// The value whose handler failed is not put back; only those behind it are.
		if (CErrorChain* error = handler(this, *value))
		{
			// The values not reached stay queued, so a later run still handles them.
			putBackDeferred(next);
			return ZEM_PASS_UP_OBJ(error, getFullName());
		}
		value = next;
	}
	return nullptr;
}

void CObject::putBackDeferred(CAttrValue* rest)
{
	if (rest == nullptr)
		return;
	// Values queued by the handlers that ran were set later, so they stay in front.
	if (m_deferred == nullptr)
	{
		m_deferred = rest;
		return;
	}
	CAttrValue* tail = m_deferred;
	while (tail->nextDeferred() != nullptr)
		tail = tail->nextDeferred();
	// The rest is hung on as one chain, still linked. Its values kept their queued flag, so the
	// handlers cannot have queued any of them again and the two lists share no value.
	tail->setQueued(rest);
}

CErrorChain* CObject::notifyAttrListeners(const CString& name, CAttrValue& value)
{
	if (m_attrListeners.isEmpty())
		return nullptr;
	// Two attributes bound to each other would pass a change back and forth without end. The depth
	// counts nested notifications on this thread; at the limit the change goes no further, which
	// is logged but is not an error.
	if (listenerDepth >= kMaxListenerDepth)
	{
		writeObjectLog(concatString("Attribute binding cycle stopped at attribute ", name), this);
		return nullptr;
	}

	// Listeners may unbind while they are told: work on a copy and skip those gone meanwhile.
	CArray<CObject*> listeners;
	for (auto& entry : m_attrListeners)
		listeners.add(entry.key);

	++listenerDepth;
	CErrorChain* error = nullptr;
	for (CObject* listener : listeners)
	{
		const CNameMap* names = m_attrListeners.findValue(listener);
		if (names == nullptr)
			continue;
		// An empty name map stands for every attribute, passed on under its own name. Otherwise
		// only the bound attributes are passed on, under the listener's name for them; that name
		// is copied because the listener may drop the binding, and the map entry with it, during
		// the call.
		if (names->isEmpty())
			error = listener->onListenedAttrChanged(this, name, value);
		else if (const CString* target = names->findValue(name))
			error = listener->onListenedAttrChanged(this, CString(*target), value);
		// The first error ends the round: listeners after this one are not told.
		if (error != nullptr)
			break;
	}
	--listenerDepth;
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

// References

int CObject::expandReferences(const CString& name, CString& text)
{
	int steps = 0;
	for (;;)
	{
		// The last "{" has no other one behind it, so nested references are replaced from the
		// inside out: where b holds "x", "{a{b}}" becomes "{ax}" and then the value of ax.
		const int open = text.findLast("{");
		if (open < 0)
			break;
		const int close = text.find("}", open);
		if (close < 0)
			break;
		// Inserted values are searched for references in turn, so one that leads back to itself
		// would never end. At the limit the text stays as far as it got.
		if (steps == kMaxReferenceSteps)
		{
			writeObjectLog(concatString("Reference expansion stopped in attribute ", name), this);
			break;
		}
		++steps;
		// A text that is one whole reference takes the value as it is: a value that came from
		// outside (a file name in an error message) is never read as references in turn.
		const bool isWhole = steps == 1 && open == 0 && close == text.length() - 1;
		CString value = referenceValue(name, text.substring(open + 1, close - open - 1));
		text.replace(open, close - open + 1, value);
		if (isWhole)
			break;
	}
	return steps;
}

// Reads the text between the braces. "width?10" takes width from this object or the nearest
// ancestor that has it, else 10; "@width" looks at this object only; "/a.b width" starts at the
// object a.b instead. Where no attribute is named, as in "{/a.b}", the name of the attribute being
// set is used.
CString CObject::referenceValue(const CString& name, const CString& reference)
{
	const int question = reference.find("?");
	CString key = question < 0 ? reference : reference.substring(0, question);
	CString fallback = question < 0 ? CString() : reference.substring(question + 1);

	// "*source attribute" also binds, so that later changes follow. A fallback is not used here.
	if (!key.isEmpty() && key.charAt(0) == '*')
		return bindAttrRef(name, key.substring(1));

	const bool ownOnly = !key.isEmpty() && key.charAt(0) == '@';
	if (ownOnly)
		key = key.substring(1);

	const CObject* holder = this;
	CString attribute = key;
	if (!key.isEmpty() && key.charAt(0) == '/')
	{
		const int blank = key.find(" ");
		const int pathEnd = blank < 0 ? key.length() : blank;
		// The "/" is cut off before the look-up: in "/a.b width" the path is the 3 characters
		// "a.b" and the attribute is what follows the blank.
		holder = findObject(key.substring(1, pathEnd - 1));
		attribute = blank < 0 ? CString() : key.substring(blank + 1);
	}
	if (attribute.isEmpty())
		attribute = name;
	if (holder == nullptr)
		return fallback;

	CAttrValue* value = ownOnly ? holder->m_attrs.findValue(attribute) : holder->findInheritedAttr(attribute);
	return value != nullptr ? value->getString() : fallback;
}

// The search begins at this object itself, so its own value hides those of its ancestors.
CAttrValue* CObject::findInheritedAttr(const CString& name) const
{
	for (const CObject* object = this; object != nullptr; object = object->m_parent)
		if (CAttrValue* value = object->m_attrs.findValue(name))
			return value;
	return nullptr;
}

// Takes the present value and records the binding that will deliver later ones. The result is
// empty when the reference has fewer than two words or the source cannot be used.
CString CObject::bindAttrRef(const CString& name, const CString& reference)
{
	CStringList words;
	reference.split(words, ' ', true, true);
	if (words.count() < 2)
		return CString();

	CObject* source = findAttrSource(*words[0]);
	// A read-only source stores nothing more and so has no changes to pass on. Refusing this
	// object itself also keeps dropAttrRelations from erasing in a map while walking it.
	if (source == nullptr || source->m_readOnly || source == this)
		return CString();

	const CString& sourceAttr = *words[1];
	// Recorded on both sides: the source learns which attribute feeds which one here, and
	// m_attrSources lets this object find the source again to unbind. Binding the same source
	// attribute a second time replaces the earlier target name.
	source->m_attrListeners.findOrInsert(this)->value.findOrInsert(sourceAttr)->value = name;
	m_attrSources.findOrInsert(source);

	// "scheme" is bound like the others, but its present value is not taken: the result stays
	// empty until the source next changes it.
	if (sourceAttr.equals("scheme"))
		return CString();
	CAttrValue* value = source->m_attrs.findValue(sourceAttr);
	return value != nullptr ? value->getString() : CString();
}

// With a "/" the rest is a path. Otherwise the name is tried as a child of this object, then of
// each ancestor upwards, and the nearest match wins.
CObject* CObject::findAttrSource(const CString& name) const
{
	if (name.charAt(0) == '/')
		return findObject(name.substring(1));
	CObject* source = nullptr;
	for (const CObject* object = this; object != nullptr && source == nullptr; object = object->m_parent)
		source = object->findChild(name);
	return source;
}

// Each partner first drops its pointer to this object, then the maps here are cleared. Whichever
// side goes first, the other keeps no pointer to it.
void CObject::dropAttrRelations()
{
	for (auto& source : m_attrSources)
		source.key->m_attrListeners.erase(this);
	for (auto& listener : m_attrListeners)
		listener.key->m_attrSources.erase(this);
	m_attrSources.clear();
	m_attrListeners.clear();
}

// Typed lookup

CErrorChain* CObject::findObjectByAttrUntyped(const CString& name, CObject*& output, bool required, bool& emptyName)
{
	CAttrValue* value = m_attrs.findValue(name);
	const CString& path = value != nullptr ? value->getString() : emptyString;
	// A missing attribute counts as an empty one. Empty gives a null output and is an error only
	// when required, while a name that finds no object is an error either way and leaves output
	// untouched.
	emptyName = path.isEmpty();
	if (emptyName)
	{
		output = nullptr;
		if (required)
			return ZEM_ERROR_OBJ(nullptr, getFullName(), kByAttrEmpty, name, getFullName());
		return nullptr;
	}
	CObject* found = findObject(path);
	if (found == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kByAttrFindError, name, path, resolveFullName(path), getFullName());
	output = found;
	return nullptr;
}

CErrorChain* CObject::findObjectByAttrCastError(const CString& name)
{
	CAttrValue* value = m_attrs.findValue(name);
	const CString path(value != nullptr ? value->getString() : emptyString);
	return ZEM_ERROR_OBJ(nullptr, getFullName(), kByAttrCastError, name, path, resolveFullName(path), getFullName());
}

// output is written only on success, so a caller's earlier pointer survives a failed look-up.
CErrorChain* CObject::findObjectCheckedUntyped(const CString& path, CObject*& output)
{
	CObject* found = findObject(path);
	if (found == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kCheckedFindError, path, resolveFullName(path), getFullName());
	output = found;
	return nullptr;
}

CErrorChain* CObject::findObjectCheckedCastError(const CString& path)
{
	return ZEM_ERROR_OBJ(nullptr, getFullName(), kCheckedCastError, path, resolveFullName(path), getFullName());
}

// Named events

void CObject::setEventRegistry(CEventRegistry* registry)
{
	m_eventRegistry = registry;
	// Each change of registry draws a new id; -1 stands for no registry. postBridgedEvent sends
	// the id along with the full name.
	m_listenerId = registry != nullptr ? registry->drawListenerId() : -1;
}

std::uint32_t CObject::getEventRegistryId() const
{
	// Needs a registry to be set, unlike the event methods below, which do nothing with it when
	// there is none.
	return m_eventRegistry->getNumber();
}

// From now on the search of findEventBridge ends here for this object and for descendants with no
// nearer bridge. The calling thread is recorded as the bridge's thread.
void CObject::becomeEventBridge(CObjectEventBridge* bridge)
{
	m_eventBridge = bridge;
	m_bridgeThread = pthread_self();
	m_isEventBridge = true;
}

CErrorChain* CObject::runEvent(const CString& name, CAttrMap& params)
{
	const CEventHandler* handler = m_eventHandlers != nullptr ? m_eventHandlers->findValue(name) : nullptr;
	if (handler == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kUnknownEvent, name);
	// The handler may release this object or an ancestor: nothing of it is read after the call.
	const CString fullName = getFullName();
	// The entry says which of the two handler forms applies. One whose function pointer is null
	// counts as success.
	CErrorChain* error = handler->takesParams
		? (handler->paramHandler != nullptr ? handler->paramHandler(this, params) : nullptr)
		: (handler->handler != nullptr ? handler->handler(this) : nullptr);
	return ZEM_PASS_UP_OBJ(error, fullName);
}

CErrorChain* CObject::runEvent(const CString& name)
{
	CAttrMap params;
	const CString fullName = getFullName();
	return ZEM_PASS_UP_OBJ(runEvent(name, params), fullName);
}

// The sender is given by name and is not looked up, so it need not exist yet. An unknown handler
// name is logged, as there is no result to return it in.
void CObject::listenObject(const CString& sender, const CString& event, const CString& handlerName)
{
	const CEventHandler* handler = m_eventHandlers != nullptr ? m_eventHandlers->findValue(handlerName) : nullptr;
	if (handler == nullptr)
	{
		CString line("Event handler '");
		line.append(handlerName);
		line.append("' not found in listenObject().");
		writeObjectLog(line, this);
		return;
	}
	CEventHandlerMap& events = m_listenedEvents.findOrInsert(sender)->value;
	const int before = events.count();
	events.findOrInsert(event)->value = *handler;
	// An unchanged count means that this sender and event were already listened to, so the
	// registry gets no second entry for them.
	if (events.count() == before)
		return;
	if (m_eventRegistry != nullptr)
		m_eventRegistry->addListener(this, handlerName, sender, event, *handler);
}

void CObject::unlistenObject(const CString& sender, const CString& event)
{
	auto* senderNode = m_listenedEvents.find(sender);
	// A pair that was never listened to ends here, so the registry is only asked to remove what
	// this object recorded.
	if (senderNode == nullptr || senderNode->value.find(event) == nullptr)
		return;
	senderNode->value.erase(event);
	if (senderNode->value.isEmpty())
		m_listenedEvents.erase(senderNode);
	if (m_eventRegistry != nullptr)
		m_eventRegistry->removeListener(this, sender, event);
}

// m_listenedEvents is the list of what to take out of the registry, so it is cleared only after
// the loop.
void CObject::unlistenAll()
{
	if (m_eventRegistry != nullptr)
	{
		for (auto& sender : m_listenedEvents)
			for (auto& event : sender.value)
				m_eventRegistry->removeListener(this, sender.key, event.key);
	}
	m_listenedEvents.clear();
}

bool CObject::isListening(const CString& sender, const CString& event) const
{
	const CEventHandlerMap* events = m_listenedEvents.findValue(sender);
	return events != nullptr && events->find(event) != nullptr;
}

CErrorChain* CObject::raiseEventParams(const CString& name, CAttrMap& params, bool throughBridges)
{
	// Without a registry there is nobody to tell, which is not an error.
	if (m_eventRegistry == nullptr)
		return nullptr;
	// A listener may release this object while the event is dispatched: nothing of it is read after.
	const CString sender = getFullName();
	return ZEM_PASS_UP_OBJ(m_eventRegistry->dispatch(sender, name, params, throughBridges), sender);
}

CErrorChain* CObject::raiseEvent(const CString& name, bool throughBridges)
{
	CAttrMap params;
	const CString sender = getFullName();
	return ZEM_PASS_UP_OBJ(raiseEventParams(name, params, throughBridges), sender);
}

void CObject::postBridgedEvent(const CString& sender, const CString& event, CAttrMap& params)
{
	// The bridge is the nearest one from this object upwards. Without one the event is dropped
	// without a message.
	CObject* bridgeObject = findEventBridge();
	if (bridgeObject == nullptr || bridgeObject->m_eventBridge == nullptr)
		return;
	// Written into the caller's own map: parameters already there under these four names are
	// replaced.
	params.findOrInsertCStr("sender")->value.setFromString(sender);
	params.findOrInsertCStr("listener")->value.setFromString(getFullName());
	params.findOrInsertCStr("listener-id")->value.setInt(m_listenerId);
	params.findOrInsertCStr("listener-proc")->value.setFromString(event);
	CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(bridgeObject->m_eventBridge->postEvent(params), getFullName()));
}

// Asks for this object's release through the bridge instead of deleting it here. The event is
// addressed to the parent, whose onReleaseChildBridged does the release; an object without a
// parent is left alone.
void CObject::releaseBridged()
{
	if (m_parent == nullptr)
		return;
	CAttrMap params;
	m_parent->postBridgedEvent(getFullName(), CString("release-child-bridged"), params);
}

CObject* CObject::findEventBridge() const
{
	for (const CObject* object = this; object != nullptr; object = object->m_parent)
		if (object->m_isEventBridge)
			return const_cast<CObject*>(object);
	return nullptr;
}

} // namespace zem

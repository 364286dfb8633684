#pragma once

#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CClassDescriptor.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>
#include <pthread.h>
#include <type_traits>

namespace zem {

class CTemplateData;
class CXMLStringPool;
struct CXMLCursor;
class CEventRegistry;
class CObjectEventBridge;

// A node of an object tree: a tag, attributes whose handlers come from the class registered
// for the tag, and owned children named "name", "name#1", "name#2"... Objects are found by
// dotted paths ("a.b#2" from the tree's root, ".a" below, "^" up, "shared::" in the shared
// tree). A tree is used by one thread at a time and has no lock.
//
// Attribute text may refer to other attributes: '{name}', '{@name}', '{/path attr}' and the
// live binding '{*object attr}', each with '?default'. Text that comes from outside (files,
// host state, what the user types) must be stored with setAttrLiteral so that it is never
// read as a reference.
class CObject : public CCheckedObject
{
public:
	using FAttrHandler = CClassDescriptor::FAttrHandler;
	using CAttrHandlerMap = CTreeMap<CString, FAttrHandler>;
	using CEventHandlerMap = CTreeMap<CString, CEventHandler>;

	enum EInitState : std::int32_t
	{
		kConstructed = 0,
		kInitialized = 1,
		kPostInitialized = 2,
		kChildsInitialized = 3,
		kLoaded = 4
	};

	// Expansion steps of one attribute text; past this a self-referring text stops growing.
	static constexpr int kMaxReferenceSteps = 64;
	// Depth of attribute changes passed along live bindings; a binding cycle stops here.
	static constexpr int kMaxListenerDepth = 32;
	// Element nesting the compiled-XML loader follows; deeper data is refused, not recursed into.
	static constexpr int kMaxXMLDepth = 256;

	CObject() = default;
	// Frees what the object owns; children are released by release(), not here.
	~CObject() override;
	CObject(const CObject&) = delete;
	CObject& operator=(const CObject&) = delete;

	// The create and register functions of plain objects.
	static CObject* create();
	static void registerHandlers(CClassDescriptor& descriptor);
	[[nodiscard]] static CErrorChain* registerCreator(
		const CString& tag, CClassRegistry::FCreate create, CClassDescriptor* descriptor);

	// The root of the shared tree, owned by the application object; null until it exists.
	static CObject* sharedObject() { return s_sharedObject; }
	static void setSharedObject(CObject* root) { s_sharedObject = root; }

	// Lifecycle, in this order for every object of a loaded tree: addChild, attributes with
	// handlers deferred, init, postInit (deferred handlers run, the last set first), the
	// children, initChilds.
	[[nodiscard]] virtual CErrorChain* init();
	[[nodiscard]] virtual CErrorChain* postInit();
	// Makes the object read-only when no shared tree exists yet (the shared tree itself).
	[[nodiscard]] virtual CErrorChain* initChilds();
	[[nodiscard]] virtual CErrorChain* onChildAdded(CObject* child);
	virtual void removeChild(CObject* child);
	// First step of release: ends the object's event subscriptions and live bindings.
	[[nodiscard]] virtual CErrorChain* deinit();
	virtual void detachFromParent();
	// A followed object changed an attribute: take the value, handler run at once.
	[[nodiscard]] virtual CErrorChain* onListenedAttrChanged(CObject* source, const CString& name, CAttrValue& value);
	// "release-child-bridged": releases the descendant named by "sender".
	[[nodiscard]] virtual CErrorChain* onReleaseChildBridged(CAttrMap& params);

	static CErrorChain* onReleaseChildBridgedThunk(CObject* object, CAttrMap& params)
	{
		return CErrorChain::passUp(object->onReleaseChildBridged(params), "Core/CObject", __LINE__);
	}

	// Tree

	// Makes this object the root of a tree, with the maps of plain objects. The root owns the
	// registry (may be null: the shared tree has none) and deletes it with itself.
	void initRoot(CEventRegistry* registry = nullptr);
	// Draws a new listener id from the registry (-1 without one).
	void setEventRegistry(CEventRegistry* registry);
	CEventRegistry* getEventRegistry() const { return m_eventRegistry; }
	// The registry must exist.
	std::uint32_t getEventRegistryId() const;
	std::int32_t getListenerId() const { return m_listenerId; }

	// Named events

	// Runs this object's own handler of the event now; a handler that takes parameters gets
	// an empty map from the form without them.
	[[nodiscard]] CErrorChain* runEvent(const CString& name, CAttrMap& params);
	[[nodiscard]] CErrorChain* runEvent(const CString& name);
	// Subscribes this object's handler to an event of the object that has (or will have) the
	// sender full name. A handler the class does not have is logged and nothing subscribes.
	void listenObject(const CString& sender, const CString& event, const CString& handlerName);
	void unlistenObject(const CString& sender, const CString& event);
	void unlistenAll();
	bool isListening(const CString& sender, const CString& event) const;
	// Without a registry nothing happens.
	[[nodiscard]] CErrorChain* raiseEventParams(const CString& name, CAttrMap& params, bool throughBridges);
	[[nodiscard]] CErrorChain* raiseEvent(const CString& name, bool throughBridges);
	// Runs this object's handler of the event later, on its bridge's thread; a failing post is
	// logged.
	void postBridgedEvent(const CString& sender, const CString& event, CAttrMap& params);
	// Asks the parent to release this object later, on the bridge's thread.
	void releaseBridged();
	// This object or its nearest ancestor that is an event bridge; null when there is none.
	CObject* findEventBridge() const;
	CObjectEventBridge* getEventBridge() const { return m_eventBridge; }
	pthread_t getBridgeThread() const { return m_bridgeThread; }
	bool isEventBridge() const { return m_isEventBridge; }
	// Creates the object for the tag (a plain object when the tag is not registered) and
	// attaches it. With `useTemplates`, a run-time template named like the tag (see
	// findTemplate) chooses the class by its root tag and becomes the child's template origin.
	// `child` is set from the moment the child is attached, also when onChildAdded then fails.
	[[nodiscard]] CErrorChain* addChild(const CString& tag, const CString& name, CObject*& child, bool useTemplates = false);
	// Deinit, children last to first, detach from the parent, delete.
	void release();

	CObject* getParent() const { return m_parent; }
	CObject* getScopeRoot() const { return m_scopeRoot != nullptr ? m_scopeRoot : const_cast<CObject*>(this); }
	const CString& getTag() const { return m_tag; }
	int getChildCount() const { return m_children.count(); }
	CObject* getChild(int index) const { return m_children[index]; }
	std::int32_t getInitState() const { return m_initState; }
	void setInitState(std::int32_t state) { m_initState = state; }
	bool isReadOnly() const { return m_readOnly; }
	// Not owned; must stay valid until init has run.
	void setInitAttrs(CAttrMap* attrs) { m_initAttrs = attrs; }

	// Run-time templates: children holding compiled data, found by short name in this object,
	// then its ancestors from the nearest, then the shared object.
	CObject* findTemplate(const CString& name) const;
	bool hasTemplate(const CString& name) const { return findTemplate(name) != nullptr; }
	const CTemplateData* getTemplateData() const { return m_templateData; }
	CObject* getTemplateOrigin() const { return m_templateOrigin; }

	// Adds a fully initialised child (init state 3) made from the template of that name, or a
	// bare object of the tag when there is none (an error with `requireTemplate`). Attribute
	// precedence, later wins: `attrs`, the template's root attributes, `initAttrs`. `initAttrs`
	// is not owned and must stay valid until the call returns. Once the child is attached, it
	// stays in the tree and in `child` also when a later step fails.
	[[nodiscard]] CErrorChain* createChild(CObject*& child, const CString& templateOrTag, const CString& name,
		bool requireTemplate, CAttrMap* initAttrs = nullptr, CAttrMap* attrs = nullptr);
	// As above with a class check; an object of another class is released.
	template <typename T>
	[[nodiscard]] CErrorChain* createChild(T*& child, const CString& templateOrTag, const CString& name,
		bool requireTemplate, CAttrMap* initAttrs = nullptr, CAttrMap* attrs = nullptr)
	{
		child = nullptr;
		CObject* created = nullptr;
		if (CErrorChain* error = createChildAttached(created, templateOrTag, name, requireTemplate))
			return error;
		T* typed = dynamic_cast<T*>(created);
		if (typed == nullptr)
			return createChildClassError(created, templateOrTag, name);
		child = typed;
		return initCreatedChild(created, initAttrs, attrs);
	}

	// Compiled XML

	// Loads a compiled resource (embedded, or a file by absolute path) below this object; its
	// root element's attributes go to this object, its children become this object's children.
	// With `runRootLifecycle` this object then passes init, postInit, initChilds and state 4 too.
	// A damaged resource fails with an error; objects made before the damage stay.
	[[nodiscard]] CErrorChain* loadXMLData(const CString& name, bool runRootLifecycle);
	// One node into this object, moving the cursor past what it read. Children always run
	// their lifecycle; `runLifecycle` is this object's own. Templates are applied in two
	// halves with skipAttributes or skipChildren.
	[[nodiscard]] CErrorChain* loadXMLNode(CXMLCursor& cursor, CXMLStringPool* pool, bool inPlace, bool runLifecycle,
		bool skipEntry, bool skipAttributes, bool skipChildren);

	// Attaches this object to a scheme: "scheme" copies and then follows every attribute of
	// the scheme object, "scheme a b=c" only those named ('source=target').
	[[nodiscard]] CErrorChain* processSchemeAttribute(const CString& value, bool runNow);

	// "p" is the child of that base name with the smallest index, "p#" the one with the
	// largest, "p#2" exactly index 2.
	CObject* findChild(const CString& name) const;
	CObject* findObject(const CString& path) const;
	// For error texts: the full name a path denotes, or the deepest existing object's full
	// name followed by the unresolved rest.
	CString resolveFullName(const CString& path) const;
	CString findObjectFullName(const CString& path) const;
	bool isInside(const CString& name) const;
	bool isSelfOrInside(const CString& name) const;

	// Names

	const CString& getFullName() const
	{
		const CAttrValue* value = m_fullName != nullptr ? m_fullName : m_attrs.findValueCStr("full-name");
		return value != nullptr ? const_cast<CAttrValue*>(value)->getString() : emptyString;
	}
	CString getShortName() const;

	// Attributes: getters never fail; a missing or unconvertible attribute reads as
	// false, 0, 0.0, the empty string or null.

	bool getAttrBool(const char* name) const
	{
		CAttrValue* value = m_attrs.findValueCStr(name);
		return value != nullptr && value->getBool();
	}
	std::int32_t getAttrInt(const char* name) const
	{
		CAttrValue* value = m_attrs.findValueCStr(name);
		return value != nullptr ? value->getInt() : 0;
	}
	double getAttrDouble(const char* name) const
	{
		CAttrValue* value = m_attrs.findValueCStr(name);
		return value != nullptr ? value->getDouble() : 0.0;
	}
	// Points into the attribute's entry, so it shows later conversions of the same entry.
	const CString& getAttrString(const char* name) const
	{
		CAttrValue* value = m_attrs.findValueCStr(name);
		return value != nullptr ? value->getString() : emptyString;
	}
	void* getAttrPtr(const char* name) const
	{
		const CAttrValue* value = m_attrs.findValueCStr(name);
		return value != nullptr ? value->getPointer() : nullptr;
	}
	bool hasAttr(const char* name) const { return m_attrs.findCStr(name) != nullptr; }
	const CAttrMap& getAttrs() const { return m_attrs; }

	// Text from the object's own resources: references are expanded.
	[[nodiscard]] CErrorChain* setAttr(const CString& name, const CString& text, bool runNow);
	// Text from outside: stored as it is, never read as a reference.
	[[nodiscard]] CErrorChain* setAttrLiteral(const CString& name, const CString& text, bool runNow);
	// A string value is expanded like setAttr's text; other types are copied.
	[[nodiscard]] CErrorChain* setAttrValue(const CString& name, CAttrValue& value, bool runNow);
	[[nodiscard]] CErrorChain* setAttrValueLiteral(const CString& name, CAttrValue& value, bool runNow);
	[[nodiscard]] CErrorChain* setAttrInt(const CString& name, std::int32_t value, bool runNow);
	[[nodiscard]] CErrorChain* setAttrDouble(const CString& name, double value, bool runNow);
	[[nodiscard]] CErrorChain* setAttrPtr(const CString& name, void* value, bool runNow);
	// Every entry in key order with handlers deferred; then, when asked, the deferred handlers.
	[[nodiscard]] CErrorChain* applyAttrMap(CAttrMap& attrs, bool runHandlers);

	[[nodiscard]] CErrorChain* runAttrHandler(const CString& name, CAttrValue& value, bool runNow);
	// The attribute set last runs first; each queued value once, with its latest content.
	[[nodiscard]] CErrorChain* runDeferredAttrHandlers();
	[[nodiscard]] CErrorChain* notifyAttrListeners(const CString& name, CAttrValue& value);

	// '{*object attr}': makes this object's attribute follow the object's attribute and
	// returns the attribute's current text ("" when nothing can be bound).
	CString bindAttrRef(const CString& name, const CString& reference);

	// Lookup with a checked cast; T = CObject takes the object as it is.
	template <typename T>
	[[nodiscard]] CErrorChain* findObjectByAttr(const CString& name, T*& output, bool required)
	{
		CObject* found = nullptr;
		bool emptyName = false;
		CErrorChain* error = findObjectByAttrUntyped(name, found, required, emptyName);
		// An empty attribute names nothing: null, an error only when the object is required.
		if (emptyName)
		{
			output = nullptr;
			return error;
		}
		if (error != nullptr)
			return error;
		return castFound(found, output) ? nullptr : findObjectByAttrCastError(name);
	}

	template <typename T>
	[[nodiscard]] CErrorChain* findObjectChecked(const CString& path, T*& output)
	{
		CObject* found = nullptr;
		if (CErrorChain* error = findObjectCheckedUntyped(path, found))
			return error;
		return castFound(found, output) ? nullptr : findObjectCheckedCastError(path);
	}

protected:
	// Makes this object the event bridge of its subtree, served on the calling thread.
	void becomeEventBridge(CObjectEventBridge* bridge);

	// Handlers of this object's class, set by creation by tag; null reads as none.
	const CAttrHandlerMap* m_attrHandlers = nullptr;
	const CEventHandlerMap* m_eventHandlers = nullptr;

private:
	using CIndexMap = CTreeMap<std::int32_t, CObject*>;
	using CNameMap = CTreeMap<CString, CString>;

	static CObject* createByTag(const CString& tag, const CString& name, const CObject* parent);
	[[nodiscard]] CErrorChain* createChildAttached(
		CObject*& child, const CString& templateOrTag, const CString& name, bool requireTemplate);
	[[nodiscard]] CErrorChain* createChildClassError(CObject* child, const CString& templateOrTag, const CString& name);
	[[nodiscard]] CErrorChain* initCreatedChild(CObject* child, CAttrMap* initAttrs, CAttrMap* attrs);
	// Reads the template origin's data: its root attributes, or its children.
	[[nodiscard]] CErrorChain* applyTemplateOrigin(bool children);
	[[nodiscard]] CErrorChain* loadXMLAttributes(CXMLCursor& cursor, CXMLStringPool* pool, bool skip);
	[[nodiscard]] CErrorChain* loadXMLChildren(CXMLCursor& cursor, CXMLStringPool* pool, bool inPlace);
	[[nodiscard]] CErrorChain* loadXMLDataNode(CXMLCursor& cursor, CXMLStringPool* pool, bool inPlace);
	void forgetTemplate(CObject* child);
	// The object '{*name attr}' and schemes refer to: a "/path" from the scope root, else the
	// child of that name here or at the nearest ancestor that has one.
	CObject* findAttrSource(const CString& name) const;
	void attachChild(CObject* child, const CString& tag);
	void nameChild(CObject* child, const CString& name);
	CObject* findChildRange(const CString& text, int start, int end) const;
	// Where a path's components start from, and at which index; null when the path names the
	// shared object and there is none.
	const CObject* pathOrigin(const CString& path, int& start) const;
	void forgetChildName(CObject* child);

	// Stores after expanding references unless `expand` is false.
	[[nodiscard]] CErrorChain* storeText(const CString& name, const CString& text, bool runNow, bool expand);
	[[nodiscard]] CErrorChain* storeValue(const CString& name, CAttrValue& value, bool runNow, bool expand);
	// Handler and listeners after a store.
	[[nodiscard]] CErrorChain* attrStored(const CString& name, CAttrValue& value, bool runNow);
	// Returns the number of references replaced.
	int expandReferences(const CString& name, CString& text);
	CString referenceValue(const CString& name, const CString& reference);
	CAttrValue* findInheritedAttr(const CString& name) const;
	void putBackDeferred(CAttrValue* rest);
	void dropAttrRelations();

	// An empty name gives no object, and an error only when the object is required.
	[[nodiscard]] CErrorChain* findObjectByAttrUntyped(
		const CString& name, CObject*& output, bool required, bool& emptyName);
	[[nodiscard]] CErrorChain* findObjectByAttrCastError(const CString& name);
	[[nodiscard]] CErrorChain* findObjectCheckedUntyped(const CString& path, CObject*& output);
	[[nodiscard]] CErrorChain* findObjectCheckedCastError(const CString& path);
	// False when found is not a T (T = CObject takes any object, null too).
	template <typename T>
	static bool castFound(CObject* found, T*& output)
	{
		if constexpr (std::is_same_v<T, CObject>)
		{
			output = found;
			return true;
		}
		else
		{
			output = dynamic_cast<T*>(found);
			return output != nullptr;
		}
	}

	static CObject* s_sharedObject;

	CAttrMap m_attrs;
	// Values whose handler waits for postInit, linked through the values; the last queued first.
	CAttrValue* m_deferred = nullptr;
	// Owned, in creation order; room for 8 inline.
	CArray<CObject*> m_children;
	std::int32_t m_initState = kConstructed;
	bool m_readOnly = false;
	// Owned; set when the object holds a data node, which makes it a run-time template.
	CTemplateData* m_templateData = nullptr;
	CAttrMap* m_initAttrs = nullptr;
	// The template this object was made from; not owned, must outlive the object.
	CObject* m_templateOrigin = nullptr;
	// Base name, then index, to child.
	CTreeMap<CString, CIndexMap> m_childrenByName;
	CObject* m_parent = nullptr;
	CObject* m_scopeRoot = nullptr;
	CString m_tag;
	// Children holding template data, by short name.
	CTreeMap<CString, CObject*> m_templates;
	// Objects following this one's attributes: this object's attribute name to theirs; an
	// empty map follows every attribute under its own name.
	CTreeMap<CObject*, CNameMap> m_attrListeners;
	// Objects this one follows.
	CTreeMap<CObject*, std::int32_t> m_attrSources;
	// The "full-name" entry, kept so that names cost no map search.
	CAttrValue* m_fullName = nullptr;

	// Set only in event bridge handlers.
	CObjectEventBridge* m_eventBridge = nullptr;
	pthread_t m_bridgeThread{};
	bool m_isEventBridge = false;
	// Sender full name, then event name, to this object's handler.
	CTreeMap<CString, CEventHandlerMap> m_listenedEvents;
	// Shared by the tree, owned by its root.
	CEventRegistry* m_eventRegistry = nullptr;
	std::int32_t m_listenerId = -1;
};

} // namespace zem

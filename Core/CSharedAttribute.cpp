/*
 * Keeps an attribute equal to an item of an application data store. init picks the store, attaches
 * the listener and takes the first value through onUpdate. Later a write to the item makes the
 * listener call postUpdate, and the posted "update" event leads back to onUpdate. Until init has
 * found a store, onUpdate and storeValue do nothing.
 */
#include "Core/CSharedAttribute.h"

#include "Core/CAppDataStrings.h"

#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/CSharedAttribute");

namespace {

constexpr std::uint32_t kStringItem = typeCode(CSharedAttribute::kStringTypeCode);

CAppData* storeOfType(const CString& type)
{
	if (type.equals("local"))
		return CAppData::getLocalScope();
	if (type.equals("group"))
		return CAppData::getGroupScope();
	if (type.equals("global"))
		return CAppData::getGlobalScope();
	return nullptr;
}

bool isStorageType(const CString& type)
{
	return type.equals("local") || type.equals("group") || type.equals("global");
}

} // namespace

CSharedAttribute::CSharedAttribute() : m_listener(this) {}

// Detached before anything of this object goes: a store written on another thread may be
// notifying right now.
CSharedAttribute::~CSharedAttribute() { m_listener.detach(); }

CErrorChain* CSharedAttribute::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString storageType = getAttrString("storage-type");
	if (!isStorageType(storageType))
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CSharedAttribute_init_InvalidStorageType Invalid storage type \"%1\" specified.", storageType);
	// The type has passed the check above, so null here means that the scope has no store to
	// offer.
	m_store = storeOfType(storageType);
	if (m_store == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CSharedAttribute_init_NoStore Storage \"%1\" is not available.", storageType);
	m_attrName = getAttrString("attribute");
	if (m_attrName.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
	m_dataName = getAttrString("data-name");
	if (m_dataName.isEmpty())
		m_dataName = getShortName();
	m_defValue = getAttrString("def-value");
	// Attached before the first read: a write that falls between the two is then still reported,
	// while reading first could miss it.
	m_listener.attach(m_store, m_dataName);
	if (CErrorChain* error = onUpdate())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CSharedAttribute::deinit()
{
	// Ends the notifications before the base class is taken down.
	m_listener.detach();
	return ZEM_PASS_UP_OBJ(CObject::deinit(), getFullName());
}

// An item written by storeValue is never empty: an empty buffer means nothing is stored.
CErrorChain* CSharedAttribute::onUpdate()
{
	if (m_store == nullptr)
		return nullptr;
	const CString value = loadAppDataString(*m_store, m_dataName, m_defValue);
	// Stored text comes from a file: it is a value, never a reference to expand.
	return ZEM_PASS_UP_OBJ(setAttrLiteral(m_attrName, value, true), getFullName());
}

CErrorChain* CSharedAttribute::storeValue(const CString& value)
{
	if (m_store != nullptr)
		saveAppDataString(*m_store, m_dataName, value, this);
	return nullptr;
}

void CSharedAttribute::postUpdate()
{
	// The event carries no value, since onUpdate reads the store when it runs; after several quick
	// writes the attribute ends on the newest one.
	CAttrMap params;
	postBridgedEvent(getFullName(), CString("update"), params);
}

} // namespace zem

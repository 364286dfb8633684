#pragma once

#include "Core/CObject.h"
#include "Core/CSharedAttributeListener.h"
#include "Core/CString.h"

namespace zem {

class CAppData;

// "core:shared-attribute": keeps one of its own attributes equal to a value held in
// application data, so that a setting is the same in every instance of the plug-in and
// outlives the run. Others change the setting with storeValue, never by setting the
// attribute; every shared attribute of that store and data name then follows once its
// "update" event is delivered.
class CSharedAttribute : public CObject
{
public:
	static constexpr char kStringTypeCode[] = "dstr";

	CSharedAttribute();
	~CSharedAttribute() override;

	// Reads "storage-type" ("local", "group", "global"), "attribute", "data-name" (the
	// short name when empty) and "def-value", follows the stored item and takes its value.
	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* deinit() override;

	// Handler of "update": the stored value (the default while nothing is stored) becomes
	// the attribute, its handler run at once.
	[[nodiscard]] virtual CErrorChain* onUpdate();

	// Any thread. Stores the value under the data name with this object as the writer; every
	// follower is told, this one included, even when the value did not change. Always null.
	[[nodiscard]] CErrorChain* storeValue(const CString& value);
	// Any thread: has "update" run on this object's event-bridge thread.
	void postUpdate();

	CAppData* getStore() const { return m_store; }
	const CString& getAttrName() const { return m_attrName; }
	const CString& getDataName() const { return m_dataName; }
	const CString& getDefValue() const { return m_defValue; }

private:
	CSharedAttributeListener m_listener;
	CAppData* m_store = nullptr;
	CString m_attrName;
	CString m_dataName;
	CString m_defValue;
};

} // namespace zem

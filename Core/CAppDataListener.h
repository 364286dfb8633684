#pragma once

#include "Core/CAppData.h"
#include "Core/COwnedUpdateListener.h"

namespace zem {

// A listener of one application-data item, kept as a member of the object it serves.
template <typename T>
class CAppDataListener : public COwnedUpdateListener<T>
{
public:
	explicit CAppDataListener(T* owner = nullptr) : COwnedUpdateListener<T>(owner) {}

	// Follows the item key of store from now on; a null store only detaches.
	void attach(CAppData* store, const CString& key) { this->setNotifier(store, &key); }
	void detach() { this->setNotifier(nullptr); }
};

} // namespace zem

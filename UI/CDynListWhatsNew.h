#pragma once

#include "UI/CDynListObject.h"

#include <cstdint>

namespace zem {

// "ui:dynlist-whats-new": the plug-in's version history as list items for a text view. Each
// child of the shared root named "whatsnew…" is a release ("version", "date") whose
// grandchildren carry one line each ("value"): a bold heading per release, a marked paragraph
// per line, and a rule before every release that is not the shared root's first child. Read
// anew at every fetch; never announces updates. Main thread only.
class CDynListWhatsNew : public CDynListObject
{
public:
	// Every list id gives the same items; the output is cleared first.
	void getItems(std::int32_t listId, CStringList& items) override;
};

} // namespace zem

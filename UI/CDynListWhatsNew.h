#pragma once

#include "UI/CDynListObject.h"

namespace zem {

class CDynListWhatsNew : public CDynListObject
{
public:
	// The version history is not listed yet.
	void getItems(std::int32_t /*listId*/, CStringList& /*items*/) override {}
};

} // namespace zem

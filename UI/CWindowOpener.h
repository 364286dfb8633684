#pragma once

#include "Core/CObject.h"

namespace zem {

// Opens the windows and popups that views ask for. Main thread.
class CWindowOpener : public CObject
{
public:
	// Queues a request to create a window from the template under the owner view, held
	// back while the object at waitForPath exists. The queue itself comes with the opener's
	// window work; until then a request is accepted and nothing opens.
	[[nodiscard]] virtual CErrorChain* queueOpen(const CString& /*ownerPath*/, const CString& /*templateName*/,
		const CString& /*name*/, CAttrMap& /*params*/, bool /*showErrors*/, const CString& /*waitForPath*/)
	{
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* onUpdateTimer() { return nullptr; }
};

} // namespace zem

#pragma once

#include "Audio/CAudioProcessDefBase.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

// "audio:modProcessSwitch": a container holding one child process chosen by its "index"
// parameter from "process-list" ("0:.flt1;1:.flt2", each path optionally followed by
// "=name"), rebuilt whenever the choice changes (CModProcessSwitch).
class CModProcessSwitchDef : public CAudioProcessDefBase
{
public:
	struct CChoice
	{
		CString childName;
		// Not owned.
		const CAudioProcessDefBase* definition = nullptr;
	};

	// After the children: parses "def-child-name", "def-index", "is-allpass-bank" and
	// "process-list".
	[[nodiscard]] CErrorChain* initChilds() override;
	CAudioProcessBase* createProcess() const override;

	// The entry for index, else the one for the default index, else null.
	const CChoice* choose(std::int32_t index) const;

	std::int32_t defaultIndex = 0;
	bool isAllpassBank = false;
	CTreeMap<std::int32_t, CChoice> choices;

private:
	[[nodiscard]] CErrorChain* parseItem(const CString& item, std::int32_t number, const CString& defaultChildName);
};

} // namespace zem

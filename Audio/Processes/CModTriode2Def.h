#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modTriode2": the vintage path's triode saturation (CModTriode2, one CModTriode2Module
// per channel). While a definition exists, the stages' rest states are searched off the audio
// thread (CModTriode2Preparer). Main thread: creation and destruction.
class CModTriode2Def : public CAudioProcessDefBase
{
public:
	CModTriode2Def();
	~CModTriode2Def() override;
	CModTriode2Def(const CModTriode2Def&) = delete;
	CModTriode2Def& operator=(const CModTriode2Def&) = delete;

	CAudioProcessBase* createProcess() const override;
};

} // namespace zem

#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modSpectrum": a spectrum analyser sink (CModSpectrum, one CModSpectrumModule per channel).
class CModSpectrumDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem

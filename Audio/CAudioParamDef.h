#pragma once

#include "Audio/CAudioParamInfo.h"
#include "Core/CObject.h"

namespace zem {

// An "audio:param" of the shared definition: reads its attributes into the description that
// every parameter instance of that name points to.
class CAudioParamDef : public CObject
{
public:
	[[nodiscard]] CErrorChain* init() override;

	const CAudioParamInfo& getInfo() const { return m_info; }
	CAudioParamInfo& getInfo() { return m_info; }

private:
	[[nodiscard]] CErrorChain* readInfo();
	void readSwitchValues();

	CAudioParamInfo m_info;
};

} // namespace zem

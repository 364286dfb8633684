#pragma once

#include "Audio/CAudioVizData.h"
#include "Core/CString.h"

namespace zem {

// A text with a number. Part of the format; no module of this plug-in sends one.
class CAudioVizDataInfo : public CAudioVizData
{
public:
	CAudioVizDataInfo() { type = kInfo; }

	[[nodiscard]] CErrorChain* save(COutputStream& stream) const override;
	[[nodiscard]] CErrorChain* load(CInputStream& stream) override;
	void assignFrom(const CAudioVizData& other) override;

	CString text;
	std::int32_t value = 0;
};

} // namespace zem

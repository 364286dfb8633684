#pragma once

// The real instance with what it tells its host recorded: "begin I", "perform I 0.xxxx",
// "end I" by host parameter index, for the tests that drive the editor over the engine.
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "support/CompressorInstance.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zem_test {

class CHostRecordingInstance : public CCompressorInstance
{
public:
	void performHostEdit(std::int32_t index, double normalized) override
	{
		char line[64];
		std::snprintf(line, sizeof line, "perform %d %.4f", index, normalized);
		hostCalls.emplace_back(line);
	}
	void beginHostEdit(std::int32_t index) override { hostCalls.push_back("begin " + std::to_string(index)); }
	void endHostEdit(std::int32_t index) override { hostCalls.push_back("end " + std::to_string(index)); }

	// The host index of the parameter the host knows by this name; -1 when there is none.
	std::int32_t hostIndex(const char* extName) const
	{
		const zem::CAudioExtParamList* list = getExtParamList();
		for (int i = 0; list != nullptr && i < list->count(); ++i)
			if (list->at(i)->getExtName().equals(zem::CString(extName)))
				return list->at(i)->getHostIndex();
		return -1;
	}
	// The steps of the undo history.
	int undoSteps()
	{
		zem::CStringList labels;
		std::int32_t position = 0;
		getInterfaceBase()->getHistory(labels, position);
		return labels.count();
	}

	std::vector<std::string> hostCalls;
};

} // namespace zem_test

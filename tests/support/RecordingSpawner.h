#pragma once

// A process spawner that records the argument lists instead of starting anything; it is the
// current spawner while it lives.
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Platform/CProcessSpawner.h"
#include "support/ErrorText.h"

#include <string>
#include <vector>

namespace zem_test {

class CRecordingSpawner : public zem::CProcessSpawner
{
public:
	CRecordingSpawner() { setCurrent(this); }
	~CRecordingSpawner() override { setCurrent(nullptr); }
	CRecordingSpawner(const CRecordingSpawner&) = delete;
	CRecordingSpawner& operator=(const CRecordingSpawner&) = delete;

	pid_t spawn(const zem::CStringList& argv) override
	{
		std::vector<std::string>& call = calls.emplace_back();
		for (const zem::CString* argument : argv)
			call.push_back(text(*argument));
		return pid;
	}

	std::vector<std::vector<std::string>> calls;
	// What spawn answers: -1 stands for a program that could not be started.
	pid_t pid = 4242;
};

} // namespace zem_test

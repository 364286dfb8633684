#pragma once

#include "Core/CCheckedObject.h"

namespace zem {

// A receiver of every log line, called before the line goes to the file. It is called from
// any thread without the log's lock held, so it must guard itself.
class CConsole : public CCheckedObject
{
public:
	virtual void restart() = 0;
	virtual void writeLine(const char* text) = 0;
};

} // namespace zem

#pragma once

namespace zem {

class CAttrMap;

// Where a native window sends what it translated: the events of the window renderer, by name,
// with their parameters (null for events without any). Main thread.
class CNativeEventSink
{
public:
	virtual ~CNativeEventSink() = default;
	virtual void runNativeEvent(const char* name, CAttrMap* params) = 0;
};

} // namespace zem

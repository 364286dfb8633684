#pragma once

// A native window's sink that records every event with its parameters as numbers.
#include "Core/CAttrMap.h"
#include "Platform/CNativeEventSink.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace zem_test {

struct CNativeEvent
{
	std::string name;
	std::map<std::string, double> params;

	bool operator==(const CNativeEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CNativeEvent& event)
{
	out << event.name << " {";
	for (const auto& [key, value] : event.params)
		out << ' ' << key << '=' << value;
	return out << " }";
}

class CNativeEventRecorder : public zem::CNativeEventSink
{
public:
	void runNativeEvent(const char* name, zem::CAttrMap* params) override
	{
		CNativeEvent event{name, {}};
		if (params != nullptr)
			for (auto& entry : *params)
				event.params[entry.key.toNarrow().c_str()] = entry.value.getDouble();
		events.push_back(event);
	}
	int count(const std::string& name) const
	{
		int found = 0;
		for (const CNativeEvent& event : events)
			found += event.name == name ? 1 : 0;
		return found;
	}

	std::vector<CNativeEvent> events;
};

} // namespace zem_test

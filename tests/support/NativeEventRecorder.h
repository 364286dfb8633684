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
		std::map<std::string, std::string> text;
		if (params != nullptr)
			for (auto& entry : *params)
			{
				if (entry.value.type() == zem::CAttrValue::kString)
					text[entry.key.toNarrow().c_str()] = entry.value.getString().toNarrow().c_str();
				else
					event.params[entry.key.toNarrow().c_str()] = entry.value.getDouble();
			}
		events.push_back(event);
		texts.push_back(text);
	}
	int count(const std::string& name) const
	{
		int found = 0;
		for (const CNativeEvent& event : events)
			found += event.name == name ? 1 : 0;
		return found;
	}

	std::vector<CNativeEvent> events;
	// The parameters of each event that hold text (dropped file paths), by name.
	std::vector<std::map<std::string, std::string>> texts;
};

} // namespace zem_test

#pragma once

// A change to one stored value of the compressor inside an instance state, as its
// component's getState gives it: for the settings a host cannot automate (the key source and the
// key gain), which kesp-render sets the way a host restores a session. The tool's one thread.
#include <cstdint>
#include <string>
#include <vector>

namespace zem::render {

class CStateValueEdit
{
public:
	// Channel groups the compressor has; every one of them takes the value.
	static constexpr int kGroupCount = 8;

	enum class CResult
	{
		kChanged,
		// The state is not one of this plug-in's, or holds no such value: nothing changed.
		kNotFound,
		// The state is this plug-in's, but damaged: error says how.
		kFailed
	};

	// Sets element 0 of the stored value "key" (a real value, in the parameter's own units: a
	// gain as a factor, a choice as its index) in every channel group of the state's current
	// preset; the rest of the state stays byte for byte.
	static CResult setInEveryGroup(std::vector<std::uint8_t>& state, const char* key, double value, std::string& error);
};

} // namespace zem::render

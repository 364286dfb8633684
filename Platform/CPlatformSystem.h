#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace zem {

// The Linux side of the system services: where our code was loaded from and where the
// desktop keeps configuration. Paths are UTF-8 decoded, with '/' separators.
class CPlatformSystem
{
public:
	// Full path of the shared object (or program) whose code holds the address; empty when
	// the loader does not know it.
	static CString modulePathOf(const void* address);

	// The bundle around a module: "X.vst3" for ".../X.vst3/Contents/<arch>-linux/X.so",
	// else the folder holding the module. No trailing '/'; empty for an empty path.
	static CString bundlePathForModule(const CString& modulePath);

	// The user's configuration folder ($XDG_CONFIG_HOME or ~/.config) or the machine-wide
	// one (first absolute entry of $XDG_CONFIG_DIRS or /etc/xdg), ending with '/';
	// empty when it cannot be found.
	static CString configFolder(bool userDomain);

	// Nanoseconds of the monotonic clock that no time adjustment slews.
	static std::int64_t rawMonotonicNs();
};

} // namespace zem

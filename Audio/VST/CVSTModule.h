#pragma once

#include "Audio/VST/VSTInterfaces.h"

namespace zem {

// What the module's three entry points do. Start-up itself runs when the library loads; entry
// and exit only count (hosts may nest them) and tell at the last exit whether a host still
// holds an object of the module.
class CVSTModule
{
public:
	// Host's main thread.
	static bool enter(void* libraryHandle);
	// False when called more often than enter, or when objects of the module are still alive
	// at the last exit (logged).
	static bool exit();
	static int entryCount();
	// The factory with one more reference, or null when start-up failed or the shared "project"
	// has no valid class id.
	static vst::IPluginFactory* factory(vst::FUnknown* (*create)());
};

} // namespace zem

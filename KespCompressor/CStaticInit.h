#pragma once

#include "Core/CApplicationSetup.h"
#include "Core/CStartupSequence.h"

namespace zem {

// The plug-in library's process-wide objects, made in one fixed order when the module loads and
// destroyed in reverse when it unloads: the application first, the pool's chunks last (the
// allocator returns them from its own destructor, which runs after every other).
class CStaticInit
{
public:
	static constexpr const char* kVendor = "Tembrix";
	static constexpr const char* kCategory = "Audio Plug-Ins";
	static constexpr const char* kProduct = "Kesp Compressor";
	static constexpr const char* kPluginFormat = "VST3";
	static constexpr const char* kBuildInfo = "_build-arch-list=x86_64;_build-plat=linux;"
											  "_bundle-id=com.tembrix.audio-plugins.VST3.KespCompressor;"
											  "_is-release-version=true;_plugin-format=VST3";
	static constexpr int kRowCount = 35;

	// The rows in creation order; the last one creates the application.
	static const CStartupSequence::CRow* rows();
	// The library's one sequence; tests may make their own from rows().
	static CStartupSequence& sequence();
	static const CApplicationSetup& applicationSetup();
};

// Runs the library's sequence (once); a failing application is reported and loading goes on.
void staticInit();
// Unwinds it: what unloading the module does.
void staticShutdown();

} // namespace zem

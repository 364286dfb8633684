// The build's main job: starts the plug-in library as a host's load would, shows what it set up,
// and shuts it down again.
#include "Core/CApplication.h"
#include "Core/CBuffer.h"
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"

#include <cstdint>
#include <cstdio>

namespace {

// Printable UTF-8 of a framework string (8-bit or wide).
const char* utf8(const zem::CString& text, zem::CBuffer<std::uint8_t>& storage)
{
	text.toUTF8(storage);
	return reinterpret_cast<const char*>(storage.data());
}

void printProject()
{
	zem::CObject* project = zem::CObject::sharedObject() != nullptr
		? zem::CObject::sharedObject()->findChild(zem::CString("project"))
		: nullptr;
	if (project == nullptr)
	{
		std::puts("The shared tree has no \"project\" object.");
		return;
	}
	zem::CBuffer<std::uint8_t> storage;
	for (const char* name : { "app-vendor", "app-name", "app-version", "plugin-uuid" })
		std::printf("  %-12s %s\n", name, utf8(project->getAttrString(name), storage));
}

} // namespace

int main()
{
	zem::staticInit();
	const bool started = zem::theApplication != nullptr;
	if (started)
	{
		zem::CBuffer<std::uint8_t> storage;
		std::printf("Started \"%s\" and loaded its shared tree:\n", utf8(zem::CApplication::name(), storage));
		printProject();
	}
	else
		std::puts("The application failed to start (see the log above).");
	zem::staticShutdown();

	std::puts("Built so far: the zem framework (memory, strings, containers, error chains, log, clipboard,");
	std::puts("streams, files, compressed blocks, application data, threads, main loop and timers, object");
	std::puts("trees from compiled XML, events, the class registry with all tags) and the audio file reader");
	std::puts("and writer. Not yet: parameters, the audio graph, DSP, the VST3 module and the editor.");
	return started ? 0 : 1;
}

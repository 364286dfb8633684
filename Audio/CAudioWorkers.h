#pragma once

namespace zem {

// The module's worker threads as a whole: every engine's task thread, the spectrum frames'
// worker (which also runs the level meters' lanes) and the triode stages' preparer. They run
// while instances and definitions hold them; when the module ends with instances still alive
// (a host that never released them, then unloads the library) they must still stop before
// anything they read is freed and before their code is unmapped.
class CAudioWorkers
{
public:
	// Main thread: the module's last exit with instances alive, and the start of its unload.
	// Every worker stops and is joined, whatever still holds it.
	static void haltAll();
	// Main thread: the module is entered again; the workers that are still held run again.
	static void resumeAll();
};

} // namespace zem

// The build's main job: tells what this build of Kesp Compressor can do so far.
#include <cstdio>

int main()
{
	std::puts("Kesp Compressor build: the zem framework library is built.");
	std::puts("Not yet available: the VST3 module, the audio graph and the editor.");
	return 0;
}

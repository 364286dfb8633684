// A shared library without the VST3 entry points, which hosts must refuse.
extern "C" __attribute__((visibility("default"))) int zemNoEntryModuleAnswer()
{
	return 42;
}

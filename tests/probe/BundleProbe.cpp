// A module the tests load from a fake bundle folder: it reports where our code thinks
// its bundle is, as it would inside a plug-in.
#include "Core/CBuffer.h"
#include "Core/CSystem.h"

#include <cstring>

namespace {

void copyUTF8(const zem::CString& text, char* target, int size)
{
	zem::CBuffer<std::uint8_t> utf8;
	text.toUTF8(utf8);
	int length = utf8.size() > 0 ? utf8.size() - 1 : 0;
	if (length >= size)
		length = size - 1;
	std::memcpy(target, utf8.data(), static_cast<std::size_t>(length));
	target[length] = 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void zemBundleProbe(
	char* bundlePath, char* bundleFolder, int size)
{
	zem::CSystem::initBundlePath();
	copyUTF8(zem::CSystem::bundlePath, bundlePath, size);
	copyUTF8(zem::CSystem::bundleFolder, bundleFolder, size);
}

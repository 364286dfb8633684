#pragma once

// Puts a built bundle where hosts look for it (~/.vst3): a copy (or a link) made under a
// temporary name and renamed into place, so that a host scanning meanwhile sees the old bundle
// or the new one, never half of one.
#include <string>

namespace zem::render {

class CBundleInstaller
{
public:
	// $HOME/.vst3; empty without HOME.
	static std::string defaultDestination();
	// Installs bundle into the folder dest (made when missing); installed is where it went.
	static bool install(const std::string& bundle, const std::string& dest, bool symlink, std::string& installed,
		std::string& error);
};

} // namespace zem::render

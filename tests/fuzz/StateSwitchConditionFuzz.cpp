// libFuzzer entry for the state switch's "if" texts: every input is parsed by a switch with a
// default bridge and one without, and evaluated; anything but a parse or one of the listed errors
// aborts. Not part of the default build; build it like ParamInterfaceFuzz.cpp, with this file
// instead.
#include "support/StateSwitchTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static zem_test::CStateSwitchTree tree(
		"<ui:state-switch name='switch' bridge='ui.d-bridge'/><ui:state-switch name='bare'/>");
	if (!tree.error.empty())
		std::abort();
	// The text ends at the first zero, as a text from the description would.
	std::string text(reinterpret_cast<const char*>(data), size > 4096 ? 4096 : size);
	text = text.substr(0, text.find('\0'));
	if (!zem_test::CStateSwitchFuzzCheck(tree).run(text).empty())
		std::abort();
	return 0;
}

// libFuzzer entry for the text wrapper: a text made of markup pieces (tags whole and broken,
// image tags, control and 32-bit characters) laid out under random settings, then keys,
// presses, drags, copy and paste; every glyph must point into its paragraph and every line be
// found again at its position. Not part of the default build. Build and run by hand from the
// repository root:
//   clang++ -std=c++20 -O1 -g -mcx16 -fsanitize=fuzzer,address,undefined -I. -Itests \
//     tests/fuzz/TextWrapperFuzz.cpp build/dev/KespCompressor/libkesp_creator_tables.a \
//     build/dev/KespCompressor/libkesp_plugin_core.a build/dev/libzem.a -lfftw3_threads \
//     -lfftw3f_threads -lfftw3 -lfftw3f -lz -lX11 -lXext -lXfixes -lXrandr -lXi -o /tmp/text_wrapper_fuzz
//   /tmp/text_wrapper_fuzz -max_total_time=60
// The library must be built with clang and AddressSanitizer too, and the entry with -mcx16 as the
// zem target adds it: the pool allocator's inline code changes with both. Against a plain
// tree's libraries, drop address (and undefined) from the line above.
#include "support/TextWrapperFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	// The tree with "is.button" stays for the whole run.
	static zem_test::CTextTestTree* tree = new zem_test::CTextTestTree();
	(void)tree;
	if (!zem::test::checkTextWrapperBytes(data, size))
		std::abort();
	return 0;
}

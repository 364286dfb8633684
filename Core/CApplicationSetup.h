#pragma once

namespace zem {

struct CResourceTableEntry;

// What the plug-in project gives the framework's application object: its identity, its tags
// and its embedded resources.
struct CApplicationSetup
{
	const char* vendor = "";
	const char* product = "";
	const char* pluginFormat = "";
	// Registers every tag that compiled XML may use; null registers none.
	void (*registerCreators)() = nullptr;
	// Terminated by an entry with a null blob; null registers none.
	const CResourceTableEntry* resources = nullptr;
	// Compiled XML loaded into the shared tree; empty runs the empty root's lifecycle.
	const char* sharedDataName = "";
};

} // namespace zem

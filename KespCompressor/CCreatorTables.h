#pragma once

#include "Core/CCreatorEntry.h"

namespace zem {

// The plug-in's eight creator tables: every tag of KespCompressor/CreatorTags.def, sorted by
// byte value and dealt out in turn (the i-th tag into table i mod 8), so each table is sorted.
class CCreatorTables
{
public:
	static constexpr int kTableCount = 8;

	// 0 to 7; each ends with the empty entry.
	static const CCreatorEntry* table(int index);
	static int tagCount();

	// Start-up registration: "release-child-bridged" for plain objects, then the tables in
	// order. A failing table is logged and the next one registered. Returns how many tables
	// reported an error.
	static int registerAll();
};

} // namespace zem

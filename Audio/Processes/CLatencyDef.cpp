/*
 * Turns a latency text into entries kept in text order and finds a rate by the first entry that
 * reaches it, so the text has to list its rates ascending.
 */
#include "Audio/Processes/CLatencyDef.h"

#include "Core/CStringList.h"

namespace zem {

void CLatencyDef::parseLatencies(const CString& text)
{
	latencies.clear();
	CStringList items;
	text.split(items, U';', true, true);
	for (const CString* item : items)
	{
		CStringList pieces;
		item->split(pieces, U'=', true, true);
		if (pieces.count() < 2)
			continue;
		// The fallback -1 fails both range checks below, which skips the item.
		const std::int32_t rate = pieces[0]->toInt(-1);
		const std::int32_t latency = pieces[1]->toInt(-1);
		if (rate > 0 && latency >= 0)
			latencies.add(CEntry{rate, latency});
	}
}

const CLatencyDef::CEntry* CLatencyDef::find(std::int32_t rate) const
{
	for (const CEntry& entry : latencies)
		if (entry.rate >= rate)
			return &entry;
	return nullptr;
}

} // namespace zem

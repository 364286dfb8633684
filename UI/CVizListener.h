#pragma once

#include "Core/CCheckedObject.h"

namespace zem {

class CAudioVizData;
class CString;

// A view that shows visualisation data of a stream (level meters, the spectrum view) and
// registers with the editor's hub (CVizExchange::addListener). Main thread.
class CVizListener : public CCheckedObject
{
public:
	// No matching packet came for the hub's timeout, once until data comes again; also when the
	// audio side cleared its data.
	virtual void onVizTimeout() = 0;
	// A matching packet is due. It stays the hub's and is valid during the call only; the
	// listener casts it to the kind it expects and ignores others.
	virtual void onVizData(const CString& streamName, CAudioVizData* packet) = 0;
};

} // namespace zem

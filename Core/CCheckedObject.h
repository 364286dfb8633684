#pragma once

namespace zem {

// Polymorphic root of nearly every framework class: a virtual destructor and no data,
// so any framework object can be released through a base pointer.
class CCheckedObject
{
public:
	virtual ~CCheckedObject() = default;
};

} // namespace zem

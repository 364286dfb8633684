#pragma once

#include "Core/CUpdateListener.h"

namespace zem {

// A listener kept as a member of the object it serves; onUpdate of the concrete listener
// calls a method of `owner`.
template <typename T>
class COwnedUpdateListener : public CUpdateListener
{
public:
	explicit COwnedUpdateListener(T* owner = nullptr) : owner(owner) {}

	T* owner;
};

} // namespace zem

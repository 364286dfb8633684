#pragma once

#include "Core/CObject.h"
#include "Core/CTargetBase.h"

#include <type_traits>

namespace zem {

// A reference to an object of class T (a pointer type, CTarget<CView*>) named by a path; see
// CTargetBase. An object of another class at the path counts as missing.
template <typename T>
class CTarget : public CTargetBase
{
	using Class = std::remove_pointer_t<T>;
	static_assert(std::is_pointer_v<T> && std::is_base_of_v<CObject, Class>, "CTarget<T> takes a pointer to an object class");

public:
	// Looks the object up now: null when it is missing or of another class. A different
	// result from the last lookup announces a change; a missing required object is logged.
	T get() { return static_cast<T>(getObject(&accepts)); }
	// As get, for a caller about to use the object: a null result is logged as such. The
	// caller must still test it.
	T getChecked() { return static_cast<T>(getObjectChecked(&accepts)); }

private:
	static bool accepts(CObject* object)
	{
		if constexpr (std::is_same_v<Class, CObject>)
			return true;
		else
			return dynamic_cast<Class*>(object) != nullptr;
	}
};

} // namespace zem

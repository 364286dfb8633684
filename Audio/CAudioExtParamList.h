#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"

namespace zem {

class CAudioExtParam;

// "audio:ext-param-list": the parameters the host sees, in host order (their child order).
class CAudioExtParamList : public CObject
{
public:
	[[nodiscard]] CErrorChain* onChildAdded(CObject* child) override;
	void removeChild(CObject* child) override;

	int count() const { return m_params.count(); }
	CAudioExtParam* at(int index) const { return index >= 0 && index < m_params.count() ? m_params[index] : nullptr; }

private:
	// Borrowed: the children belong to the tree.
	CArray<CAudioExtParam*> m_params;
};

} // namespace zem

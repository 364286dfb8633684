#pragma once

#include "Audio/VST/CVSTParameter.h"
#include "Core/CArray.h"

namespace zem {

// The host parameters of one instance, in host order; owns them. Filled and cleared on the main
// thread while the host does not process; look-ups by id take no lock and allocate nothing.
class CVSTParameterContainer
{
public:
	CVSTParameterContainer() = default;
	~CVSTParameterContainer() { removeAll(); }
	CVSTParameterContainer(const CVSTParameterContainer&) = delete;
	CVSTParameterContainer& operator=(const CVSTParameterContainer&) = delete;

	// Takes ownership.
	void add(CVSTParameter* parameter);
	void removeAll();

	int count() const { return m_parameters.count(); }
	CVSTParameter* at(int index) const { return index >= 0 && index < count() ? m_parameters[index] : nullptr; }
	// Null for an unknown id.
	CVSTParameter* find(vst::ParamID id) const;

private:
	CArray<CVSTParameter*> m_parameters;
};

} // namespace zem

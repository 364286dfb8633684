#include "Audio/VST/CVSTParameterContainer.h"

namespace zem {

void CVSTParameterContainer::add(CVSTParameter* parameter)
{
	m_parameters.add(parameter);
}

void CVSTParameterContainer::removeAll()
{
	for (int i = 0; i < m_parameters.count(); ++i)
		delete m_parameters[i];
	m_parameters.clear();
}

CVSTParameter* CVSTParameterContainer::find(vst::ParamID id) const
{
	// Ids are the host order for all but the program parameter: try the direct slot first.
	if (id < static_cast<vst::ParamID>(count()) && m_parameters[static_cast<int>(id)]->id() == id)
		return m_parameters[static_cast<int>(id)];
	for (int i = 0; i < count(); ++i)
		if (m_parameters[i]->id() == id)
			return m_parameters[i];
	return nullptr;
}

} // namespace zem

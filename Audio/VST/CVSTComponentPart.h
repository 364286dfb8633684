#pragma once

#include "Audio/VST/VSTInterfaces.h"

namespace zem {

// IComponent and IEditController both have a getState and a setState of the same signature;
// one override in a class implementing both would fill the slots of both. This part takes the
// component's slots and forwards them to names of their own.
class CVSTComponentPart : public vst::IComponent
{
public:
	vst::tresult setState(vst::IBStream* state) final { return componentSetState(state); }
	vst::tresult getState(vst::IBStream* state) final { return componentGetState(state); }

protected:
	// Main thread: the instance state the host stores in its project.
	virtual vst::tresult componentSetState(vst::IBStream* state) = 0;
	virtual vst::tresult componentGetState(vst::IBStream* state) = 0;
};

} // namespace zem

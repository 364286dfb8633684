#pragma once

#include "Audio/VST/VSTInterfaces.h"

namespace zem {

// The controller's getState/setState slots, forwarded to names of their own (see
// CVSTComponentPart).
class CVSTControllerPart : public vst::IEditController
{
public:
	vst::tresult setState(vst::IBStream* state) final { return controllerSetState(state); }
	vst::tresult getState(vst::IBStream* state) final { return controllerGetState(state); }

protected:
	// Main thread: the controller's own state.
	virtual vst::tresult controllerSetState(vst::IBStream* state) = 0;
	virtual vst::tresult controllerGetState(vst::IBStream* state) = 0;
};

} // namespace zem

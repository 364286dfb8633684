#pragma once

// The window renderer element of a test window, with the timers every renderer carries as the
// UI description gives them.
#include <string>

namespace zem_test {

inline constexpr char kRendererTimers[] = "<ui:update-timer name='auto-click-timer' fps='40'/>"
										  "<ui:update-timer name='deactivate-timer' fps='40'/>"
										  "<ui:update-timer name='render-timer' fps='40'/>"
										  "<ui:interval-timer name='update-actual-pos-timer' interval='0.3'/>"
										  "<ui:interval-timer name='cursor-timer' interval='0.3'/>";

inline std::string rendererElement(const std::string& attributes = "")
{
	return "<ui:window-renderer name='window-renderer' " + attributes + ">" + kRendererTimers + "</ui:window-renderer>";
}

} // namespace zem_test

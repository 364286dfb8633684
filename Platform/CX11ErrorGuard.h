#pragma once

struct _XDisplay;

namespace zem {

// Xlib's error handlers are process-wide, and by default a failed request or a lost server
// ends the process: inside a host that takes the host down. A watched connection of ours
// swallows its request errors (every other connection's go to the handler that was there
// before) and survives the loss of its server, which is then only recorded. Any thread.
void watchX11Display(_XDisplay* display);
void unwatchX11Display(_XDisplay* display);
// The server of that watched connection went away: nothing may be sent on it any more.
bool isX11DisplayLost(_XDisplay* display);

} // namespace zem

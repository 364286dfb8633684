#pragma once

#include "Core/CArray.h"

#include <cstdint>

struct _XDisplay;

namespace zem {

class CErrorChain;
class CX11Window;

// The process's one connection to the X server for editor windows, shared by every window of
// every editor and counted: the first acquire opens it, the last release closes it. Its
// request errors are swallowed and the loss of the server is survived (the windows hear
// "close-window"). Main thread only.
class CX11Display
{
public:
	// The open connection (null name: DISPLAY). Null when no server answers, or when the
	// connection is open to another display than the name asks for.
	static CX11Display* acquire(const char* displayName);
	// Another holder of this open connection; it releases it like an acquired one.
	void addReference() { ++m_references; }
	void release();
	// The connection in use, or null.
	static CX11Display* current() { return s_current; }

	_XDisplay* display() const { return m_display; }
	// Readable when events arrived: the main loop (or the host's) watches it.
	int descriptor() const { return m_descriptor; }
	bool isLost() const;
	int referenceCount() const { return m_references; }

	// Windows receive the events addressed to them.
	void addWindow(CX11Window* window);
	void removeWindow(CX11Window* window);
	// Reads and dispatches every queued event (a round trip may have queued some behind a
	// descriptor that stays silent). After the server was lost, every window is told once.
	// Returns how many events were dispatched.
	int processPending();

	// Through acquire and release only.
	CX11Display(_XDisplay* display, const char* name);
	~CX11Display();
	CX11Display(const CX11Display&) = delete;
	CX11Display& operator=(const CX11Display&) = delete;

private:
	void closeAllWindows();
	static CErrorChain* onReadable(void* context, std::uint64_t fd);
	bool isRegistered(const CX11Window* window) const;

	static inline CX11Display* s_current = nullptr;

	_XDisplay* m_display;
	int m_descriptor;
	int m_references = 1;
	char m_name[64];
	bool m_isLossHandled = false;
	CArray<CX11Window*> m_windows;
};

} // namespace zem

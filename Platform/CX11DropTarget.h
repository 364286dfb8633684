#pragma once

#include "Core/CStringList.h"

typedef union _XEvent XEvent;
typedef struct _XDisplay Display;

namespace zem {

class CErrorChain;

// Files dropped on a window by another program, through the X drag-and-drop protocol
// (XDND, version 5): the window announces itself as a target, accepts drags that offer a
// "text/uri-list" with the copy action, and on the drop asks the source for the list and
// reads it. Main thread.
class CX11DropTarget
{
public:
	static constexpr long kVersion = 5;
	// Types a source may list beyond the three its first message carries.
	static constexpr long kMaxOfferedTypes = 64;

	// Announces the window as a drop target.
	CX11DropTarget(Display* display, unsigned long window);

	// Whether the event belongs to the protocol (messages from the source, the list's
	// arrival). When a drop completed with files, dropped is set and paths, x, y (root
	// coordinates of the pointer) hold them; a list that does not read is answered as refused
	// and its error returned.
	[[nodiscard]] CErrorChain* handleEvent(const XEvent& event, bool& isHandled, bool& dropped, CStringList& paths, int& x, int& y);

private:
	unsigned long atom(const char* name) const;
	void onEnter(const XEvent& event);
	void onPosition(const XEvent& event);
	void onDrop(const XEvent& event);
	CErrorChain* onListArrived(const XEvent& event, bool& dropped, CStringList& paths);
	bool offersUriList(const XEvent& enter) const;
	void send(unsigned long type, long data1, long data2, long data3, long data4);
	void finish(bool accepted);
	void reset();

	Display* m_display;
	unsigned long m_window;
	unsigned long m_source = 0;
	bool m_isAcceptable = false;
	bool m_isAwaitingList = false;
	int m_x = 0;
	int m_y = 0;
};

} // namespace zem

/*
 * Runs the receiving side of a drag as a small state machine driven by handleEvent. An enter
 * message records the source window and whether its types suit us, position messages are answered
 * with a status, and a drop starts an asynchronous selection request. The list arrives later as a
 * SelectionNotify, which is read, answered with a finished message and followed by a reset.
 * Messages that name a window other than the recorded source are ignored, except an enter, which
 * starts over.
 */
#include "Platform/CX11DropTarget.h"

#include "Core/CErrorChain.h"
#include "Platform/CUriListReader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zem {

ZEM_ERROR_SOURCE("Platform/CX11DropTarget");

namespace {

constexpr const char* kUriListType = "text/uri-list";
// Where the source puts the list for us, on our window.
constexpr const char* kListProperty = "ZEM_DROPPED_FILES";

} // namespace

CX11DropTarget::CX11DropTarget(Display* display, unsigned long window) : m_display(display), m_window(window)
{
	// Xlib takes format 32 data as an array of C longs, even where a long has 64 bits, so the
	// version must be a long.
	const long version = kVersion;
	XChangeProperty(m_display, m_window, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
		reinterpret_cast<const unsigned char*>(&version), 1);
}

unsigned long CX11DropTarget::atom(const char* name) const
{
	// Xlib answers repeated names from its own cache.
	return XInternAtom(m_display, name, False);
}

CErrorChain* CX11DropTarget::handleEvent(const XEvent& event, bool& isHandled, bool& dropped, CStringList& paths, int& x, int& y)
{
	isHandled = false;
	dropped = false;
	if (event.type == SelectionNotify && event.xselection.selection == atom("XdndSelection"))
	{
		isHandled = true;
		// The position is copied after the call because finish and reset leave m_x and m_y
		// untouched.
		CErrorChain* error = onListArrived(event, dropped, paths);
		x = m_x;
		y = m_y;
		return ZEM_PASS_UP(error);
	}
	if (event.type != ClientMessage || event.xclient.format != 32)
		return nullptr;
	const unsigned long type = event.xclient.message_type;
	isHandled = true;
	if (type == atom("XdndEnter"))
		onEnter(event);
	else if (type == atom("XdndPosition"))
		onPosition(event);
	else if (type == atom("XdndDrop"))
		onDrop(event);
	else if (type == atom("XdndLeave"))
	{
		// Once the list is requested a leave is ignored: a reset would clear m_source, which the
		// finished message still needs.
		if (static_cast<unsigned long>(event.xclient.data.l[0]) == m_source && !m_isAwaitingList)
			reset();
	}
	else
		isHandled = false;
	return nullptr;
}

bool CX11DropTarget::offersUriList(const XEvent& enter) const
{
	const Atom wanted = atom(kUriListType);
	// Bit 0 clear means the types are all in l[2] to l[4].
	if ((enter.xclient.data.l[1] & 1) == 0)
	{
		for (int i = 2; i <= 4; ++i)
			if (static_cast<Atom>(enter.xclient.data.l[i]) == wanted)
				return true;
		return false;
	}
	// More than three types: the source lists them on its window (read within bounds).
	Atom type = None;
	int format = 0;
	unsigned long count = 0, left = 0;
	unsigned char* data = nullptr;
	bool found = false;
	if (XGetWindowProperty(m_display, m_source, atom("XdndTypeList"), 0, kMaxOfferedTypes, False, XA_ATOM, &type, &format,
			&count, &left, &data) == Success && data != nullptr && type == XA_ATOM && format == 32)
	{
		const auto* types = reinterpret_cast<const unsigned long*>(data);
		for (unsigned long i = 0; i < count && !found; ++i)
			found = types[i] == wanted;
	}
	if (data != nullptr)
		XFree(data);
	return found;
}

void CX11DropTarget::onEnter(const XEvent& event)
{
	// m_source must be set before offersUriList, which may read the type list from that window.
	reset();
	m_source = static_cast<unsigned long>(event.xclient.data.l[0]);
	m_isAcceptable = offersUriList(event);
}

void CX11DropTarget::onPosition(const XEvent& event)
{
	// Zero means no drag is active, so a message carrying 0 must not match the idle state.
	if (static_cast<unsigned long>(event.xclient.data.l[0]) != m_source || m_source == 0)
		return;
	// Root x is in the high 16 bits, y in the low: 0x012C00C8 gives 300 and 200.
	const unsigned long packed = static_cast<unsigned long>(event.xclient.data.l[2]);
	m_x = static_cast<int>((packed >> 16) & 0xFFFF);
	m_y = static_cast<int>(packed & 0xFFFF);
	// Accepted or not, the source hears at every move (bit 1, empty rectangle).
	send(atom("XdndStatus"), (m_isAcceptable ? 1 : 0) | 2, 0, 0, m_isAcceptable ? static_cast<long>(atom("XdndActionCopy")) : None);
}

void CX11DropTarget::onDrop(const XEvent& event)
{
	if (static_cast<unsigned long>(event.xclient.data.l[0]) != m_source || m_source == 0)
		return;
	if (!m_isAcceptable)
	{
		finish(false);
		return;
	}
	m_isAwaitingList = true;
	XConvertSelection(m_display, atom("XdndSelection"), atom(kUriListType), atom(kListProperty), m_window,
		static_cast<Time>(event.xclient.data.l[2]));
	// Without the flush the request could wait in Xlib's output buffer while the source waits for
	// us.
	XFlush(m_display);
}

CErrorChain* CX11DropTarget::onListArrived(const XEvent& event, bool& dropped, CStringList& paths)
{
	if (!m_isAwaitingList)
		return nullptr;
	// None means the owner could not convert the list: the drop is refused without an error.
	if (event.xselection.property == None)
	{
		finish(false);
		return nullptr;
	}
	Atom type = None;
	int format = 0;
	unsigned long count = 0, left = 0;
	unsigned char* data = nullptr;
	// One byte over the bound tells a list too long from one that fits exactly.
	const long longs = static_cast<long>(CUriListReader::kMaxBytes / 4 + 1);
	// The length counts 4-byte units, and left is the number of bytes still unread. The property
	// is deleted only when read to its end.
	const int status = XGetWindowProperty(m_display, m_window, event.xselection.property, 0, longs, True, AnyPropertyType,
		&type, &format, &count, &left, &data);
	CErrorChain* error = nullptr;
	if (status != Success || data == nullptr || format != 8 || type == atom("INCR"))
		error = ZEM_ERROR(nullptr, "@zemstr_CX11DropTarget_onListArrived_NoList The dropped files could not be read from the other program.");
	else if (left > 0)
		error = ZEM_ERROR(nullptr, "@zemstr_CX11DropTarget_onListArrived_TooLong The list of dropped files is too long.");
	else
		error = CUriListReader::readFilePaths(data, count, paths);
	if (data != nullptr)
		XFree(data);
	dropped = error == nullptr;
	finish(dropped);
	return ZEM_PASS_UP(error);
}

void CX11DropTarget::send(unsigned long type, long data1, long data2, long data3, long data4)
{
	XEvent message{};
	message.xclient.type = ClientMessage;
	message.xclient.window = m_source;
	message.xclient.message_type = type;
	message.xclient.format = 32;
	message.xclient.data.l[0] = static_cast<long>(m_window);
	message.xclient.data.l[1] = data1;
	message.xclient.data.l[2] = data2;
	message.xclient.data.l[3] = data3;
	message.xclient.data.l[4] = data4;
	XSendEvent(m_display, m_source, False, NoEventMask, &message);
	XFlush(m_display);
}

// Sends before the reset, since send addresses m_source.
void CX11DropTarget::finish(bool accepted)
{
	send(atom("XdndFinished"), accepted ? 1 : 0, accepted ? static_cast<long>(atom("XdndActionCopy")) : None, 0, 0);
	reset();
}

void CX11DropTarget::reset()
{
	m_source = 0;
	m_isAcceptable = false;
	m_isAwaitingList = false;
}

} // namespace zem

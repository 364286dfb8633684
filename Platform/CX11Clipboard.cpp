/*
 * A background thread makes the Xlib calls, and callers on other threads reach it through fields
 * guarded by mMutex. A caller posts a command or a request serial, writes a byte to the wake pipe
 * and waits on mChanged, up to its timeout, for the answer. The thread's loop in serve alternates
 * between posted work and X events: it gives our text to other clients while we own the selection
 * and fetches theirs when asked. When the connection is lost the state becomes Failed, which
 * releases the callers still waiting.
 */
#include "Platform/CX11Clipboard.h"

#include "Platform/CX11ErrorGuard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace zem {

namespace {

// Replies bigger than this would need the INCR protocol, which we do not speak.
constexpr long kMaxPropertyLongs = 16 * 1024 * 1024;

std::string latin1ToUtf8(const unsigned char* bytes, size_t count)
{
	std::string out;
	out.reserve(count);
	for (size_t i = 0; i < count; ++i)
	{
		unsigned char c = bytes[i];
		if (c < 0x80)
		{
			out.push_back(static_cast<char>(c));
			continue;
		}
		// Latin-1 codes equal Unicode code points, so those from 0x80 up take two bytes: 0xE9
		// becomes 0xC3 0xA9.
		out.push_back(static_cast<char>(0xC0 | (c >> 6)));
		out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
	}
	return out;
}

// Characters beyond Latin-1 (and broken sequences) become '?'.
std::string utf8ToLatin1(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for (size_t i = 0; i < text.size();)
	{
		unsigned char c = static_cast<unsigned char>(text[i]);
		if (c < 0x80)
		{
			out.push_back(static_cast<char>(c));
			++i;
			continue;
		}
		// The lead byte tells how far to skip, so a character of three or four bytes becomes a
		// single '?'. Two-byte characters led by at most 0xC3 reach no further than U+00FF: 0xC3
		// 0xA9 gives (3 << 6) | 0x29 = 0xE9.
		size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
		bool twoByteLatin1 = length == 2 && c <= 0xC3 && i + 1 < text.size();
		if (twoByteLatin1 && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
			out.push_back(static_cast<char>(((c & 0x03) << 6) | (text[i + 1] & 0x3F)));
		else
			out.push_back('?');
		i += length;
	}
	return out;
}

} // namespace

// What the clipboard thread knows about its connection. Only that thread touches it, so it is used
// without the lock; openConnection creates it and closeConnection frees it.
struct CX11Clipboard::SConnection
{
	Display* display = nullptr;
	Window window = 0;
	Atom clipboard = 0;
	Atom utf8 = 0;
	Atom targets = 0;
	Atom text = 0;
	Atom incr = 0;
	Atom property = 0;
	size_t maxReplyBytes = 0;
	bool dead = false;
	// Our own request in flight: its caller's serial and whether STRING was asked already.
	uint64_t pendingSerial = 0;
	bool askedForString = false;
	// Commands taken from the callers.
	uint64_t startedSerial = 0;
};

CX11Clipboard::CX11Clipboard(const char* displayName, int timeoutMs, const char* selectionName)
{
	std::string name = displayName != nullptr ? displayName : "";
	const char* environment = std::getenv("DISPLAY");
	// An empty name stands for DISPLAY. With neither there is nothing to connect to, so no thread
	// is started and the constructor does not wait.
	bool noDisplay = name.empty() && (environment == nullptr || *environment == 0);
	if (noDisplay || pipe2(mWakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
	{
		mState = EState::Failed;
		return;
	}
	mThread = std::thread([this, name, selection = std::string(selectionName)] { run(name, selection); });
	std::unique_lock lock(mMutex);
	// A timeout here is not final: the thread goes on connecting, and isConnected turns true if it
	// succeeds later.
	mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mState != EState::Connecting; });
}

CX11Clipboard::~CX11Clipboard()
{
	{
		std::lock_guard lock(mMutex);
		mStopping = true;
	}
	// The flag is set before the wake so that the woken thread sees it. The pipe is closed only
	// after the join, because the thread reads from it until it ends.
	wake();
	if (mThread.joinable())
		mThread.join();
	for (int fd : mWakePipe)
		if (fd >= 0)
			close(fd);
}

bool CX11Clipboard::isConnected()
{
	std::lock_guard lock(mMutex);
	return mState == EState::Connected;
}

bool CX11Clipboard::setText(const std::string& utf8, int timeoutMs)
{
	std::unique_lock lock(mMutex);
	if (mState != EState::Connected)
		return false;
	mOwnedText = utf8;
	// Asserted again even when we think we own it: another client may have taken it meanwhile.
	mCommand = ECommand::Own;
	wake();
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	// runCommand sets the command back to Idle once the server has been asked; mOwned then tells
	// whether the claim held.
	mChanged.wait_until(lock, deadline, [this] { return mCommand != ECommand::Own || mState != EState::Connected; });
	return mCommand != ECommand::Own && mOwned;
}

bool CX11Clipboard::getText(std::string& utf8, int timeoutMs)
{
	std::unique_lock lock(mMutex);
	if (mState != EState::Connected)
		return false;
	// An answer carries the serial of the request it finishes, so one recorded for an earlier call
	// that timed out has a lower number and does not end this wait.
	uint64_t serial = ++mRequestSerial;
	wake();
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	mChanged.wait_until(lock, deadline, [&] { return mAnsweredSerial >= serial || mState != EState::Connected; });
	// A higher serial means that a later caller's request overtook this one, and its text belongs
	// to that caller.
	if (mAnsweredSerial != serial || !mReplyOk)
		return false;
	utf8 = std::move(mReplyText);
	return true;
}

void CX11Clipboard::wake()
{
	char byte = 1;
	// The pipe does not block, so this may be called with the lock held. When it is full, the
	// bytes already in it wake the thread just as well.
	if (mWakePipe[1] >= 0 && write(mWakePipe[1], &byte, 1) < 0 && errno != EAGAIN)
		return;
}

void CX11Clipboard::run(std::string displayName, std::string selectionName)
{
	pthread_setname_np(pthread_self(), "clipboard");
	bool connected = openConnection(displayName, selectionName);
	{
		std::lock_guard lock(mMutex);
		mState = connected ? EState::Connected : EState::Failed;
	}
	mChanged.notify_all();
	if (!connected)
		return;
	serve();
	{
		std::lock_guard lock(mMutex);
		// The state changes before the connection is closed, so callers stop posting work and none
		// goes on waiting for a thread that no longer serves.
		mState = EState::Failed;
		mOwned = false;
	}
	mChanged.notify_all();
	closeConnection();
}

bool CX11Clipboard::openConnection(const std::string& displayName, const std::string& selectionName)
{
	Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
	if (display == nullptr)
		return false;
	mConnection = new SConnection;
	SConnection& c = *mConnection;
	c.display = display;
	watchX11Display(display);
	// A lost server must not end the host process: mark the connection dead and carry on.
	XSetIOErrorExitHandler(
		display, [](Display*, void* data) { static_cast<SConnection*>(data)->dead = true; }, mConnection);
	// This window is not mapped, so nothing appears on screen. It exists to own the selection and
	// to receive the replies to our requests.
	c.window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
	c.clipboard = XInternAtom(display, selectionName.c_str(), False);
	c.utf8 = XInternAtom(display, "UTF8_STRING", False);
	c.targets = XInternAtom(display, "TARGETS", False);
	c.text = XInternAtom(display, "TEXT", False);
	c.incr = XInternAtom(display, "INCR", False);
	c.property = XInternAtom(display, "ZEM_CLIPBOARD", False);
	long maxRequest = XExtendedMaxRequestSize(display);
	if (maxRequest == 0)
		maxRequest = XMaxRequestSize(display);
	// The server's limit counts units of four bytes, and the 1024 bytes taken off leave room for
	// the request's own fields. A limit of 65535 units gives 262140 - 1024 = 261116 bytes of text.
	c.maxReplyBytes = static_cast<size_t>(maxRequest) * 4 - 1024;
	XFlush(display);
	return !c.dead;
}

void CX11Clipboard::closeConnection()
{
	SConnection* c = mConnection;
	mConnection = nullptr;
	// A connection whose server went away is closed too: Xlib sends nothing on it any more, but
	// only closing frees what it holds.
	if (!c->dead)
		XDestroyWindow(c->display, c->window);
	unwatchX11Display(c->display);
	XCloseDisplay(c->display);
	delete c;
}

void CX11Clipboard::serve()
{
	SConnection& c = *mConnection;
	int xfd = ConnectionNumber(c.display);
	for (;;)
	{
		{
			std::lock_guard lock(mMutex);
			if (mStopping)
				return;
		}
		runCommand();
		// Has to follow runCommand: its round trips to the server can move events from the socket
		// into Xlib's queue, where poll would not see them and the thread would sleep on them.
		while (!c.dead && XPending(c.display) > 0)
		{
			XEvent event;
			XNextEvent(c.display, &event);
			handleEvent(&event);
		}
		if (c.dead)
			return;
		XFlush(c.display);
		pollfd fds[2] = {{xfd, POLLIN, 0}, {mWakePipe[0], POLLIN, 0}};
		if (poll(fds, 2, -1) < 0 && errno != EINTR)
			return;
		char drain[64];
		// Emptied before the next look at the posted fields. A byte written after this ends the
		// next poll at once, so no command is missed.
		while (read(mWakePipe[0], drain, sizeof drain) > 0)
		{
		}
	}
}

void CX11Clipboard::runCommand()
{
	SConnection& c = *mConnection;
	bool own = false;
	uint64_t wanted = 0;
	{
		// The lock is held only to copy the fields. The round trips below run without it, so a
		// slow server does not keep callers from their timeouts.
		std::lock_guard lock(mMutex);
		own = mCommand == ECommand::Own;
		wanted = mRequestSerial;
	}
	if (own)
	{
		XSetSelectionOwner(c.display, c.clipboard, c.window, CurrentTime);
		// The server does not report a refused claim, so the owner is read back.
		bool owned = XGetSelectionOwner(c.display, c.clipboard) == c.window;
		{
			std::lock_guard lock(mMutex);
			mOwned = owned;
			mCommand = ECommand::Idle;
		}
		mChanged.notify_all();
	}
	// Requests posted between two passes merge into the newest: if the serial went from 3 to 5,
	// only 5 is started, and the caller of 4 sees the higher answer and gives up.
	if (wanted > c.startedSerial)
	{
		c.startedSerial = wanted;
		c.pendingSerial = wanted;
		c.askedForString = false;
		// Asked of the server, not of our flag: a SelectionClear may still be on its way.
		if (XGetSelectionOwner(c.display, c.clipboard) == c.window)
		{
			std::string own;
			{
				std::lock_guard lock(mMutex);
				own = mOwnedText;
			}
			finishRequest(true, std::move(own));
			return;
		}
		// Only asks; the answer arrives later as a SelectionNotify event for acceptReply. UTF-8
		// comes first because STRING can carry no more than Latin-1.
		XConvertSelection(c.display, c.clipboard, c.utf8, c.property, c.window, CurrentTime);
	}
}

void CX11Clipboard::handleEvent(const void* rawEvent)
{
	const XEvent& event = *static_cast<const XEvent*>(rawEvent);
	switch (event.type)
	{
	case SelectionRequest:
		answerRequest(rawEvent);
		break;
	case SelectionNotify:
		acceptReply(rawEvent);
		break;
	case SelectionClear:
		if (event.xselectionclear.selection == mConnection->clipboard)
		{
			std::lock_guard lock(mMutex);
			// From here on answerRequest refuses other clients, although mOwnedText keeps its
			// value.
			mOwned = false;
		}
		break;
	default:
		break;
	}
}

void CX11Clipboard::answerRequest(const void* rawEvent)
{
	SConnection& c = *mConnection;
	const XSelectionRequestEvent& request = static_cast<const XEvent*>(rawEvent)->xselectionrequest;
	XSelectionEvent reply = {};
	reply.type = SelectionNotify;
	reply.display = c.display;
	reply.requestor = request.requestor;
	reply.selection = request.selection;
	reply.target = request.target;
	reply.time = request.time;
	// None tells the requestor that it was refused. It is replaced only after the data has been
	// written, so every request gets an answer, whether or not it could be met.
	reply.property = None;

	std::string text;
	bool owned = false;
	{
		std::lock_guard lock(mMutex);
		owned = mOwned;
		if (owned && request.target != c.targets)
			text = mOwnedText;
	}
	// Obsolete clients name no property: the target doubles as one.
	Atom property = request.property != None ? request.property : request.target;
	if (owned && request.selection == c.clipboard)
	{
		if (request.target == c.targets)
		{
			Atom offered[] = {c.targets, c.utf8, c.text, XA_STRING};
			XChangeProperty(c.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
				reinterpret_cast<unsigned char*>(offered), 4);
			reply.property = property;
		}
		else if (request.target == c.utf8 || request.target == c.text || request.target == XA_STRING)
		{
			bool latin1 = request.target == XA_STRING;
			if (latin1)
				text = utf8ToLatin1(text);
			// A longer text is refused as a whole rather than cut.
			if (text.size() <= c.maxReplyBytes)
			{
				// TEXT leaves the encoding to the owner, so it is answered with the UTF-8 type;
				// only STRING needs the Latin-1 form.
				XChangeProperty(c.display, request.requestor, property, latin1 ? XA_STRING : c.utf8, 8,
					PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
					static_cast<int>(text.size()));
				reply.property = property;
			}
		}
	}
	XEvent sent;
	sent.xselection = reply;
	XSendEvent(c.display, request.requestor, False, NoEventMask, &sent);
}

void CX11Clipboard::acceptReply(const void* rawEvent)
{
	SConnection& c = *mConnection;
	const XSelectionEvent& reply = static_cast<const XEvent*>(rawEvent)->xselection;
	// A pending serial of 0 means that no request is in flight, so a reply arriving after its
	// request was finished is dropped.
	if (reply.selection != c.clipboard || reply.requestor != c.window || c.pendingSerial == 0)
		return;
	if (reply.property == None)
	{
		// The first refusal may only mean that the owner has no UTF-8 form, so STRING is tried
		// once. A second refusal ends the request as failed.
		if (!c.askedForString)
		{
			c.askedForString = true;
			XConvertSelection(c.display, c.clipboard, XA_STRING, c.property, c.window, CurrentTime);
			return;
		}
		finishRequest(false, {});
		return;
	}
	Atom type = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long remaining = 0;
	unsigned char* data = nullptr;
	// The length counts units of four bytes, so up to 64 MiB is read. True deletes the property
	// once it has been read to its end; anything left over makes the reply fail.
	int status = XGetWindowProperty(c.display, c.window, reply.property, 0, kMaxPropertyLongs, True,
		AnyPropertyType, &type, &format, &count, &remaining, &data);
	bool ok = status == Success && data != nullptr && format == 8 && remaining == 0;
	std::string text;
	if (ok && type == c.utf8)
		text.assign(reinterpret_cast<const char*>(data), count);
	else if (ok && type == XA_STRING)
		text = latin1ToUtf8(data, count);
	else
		ok = false; // INCR transfers and foreign encodings included
	if (data != nullptr)
		XFree(data);
	if (type == c.incr)
		XDeleteProperty(c.display, c.window, reply.property);
	finishRequest(ok, std::move(text));
}

void CX11Clipboard::finishRequest(bool ok, std::string text)
{
	SConnection& c = *mConnection;
	{
		std::lock_guard lock(mMutex);
		// Serial, result and text change under one lock, so a caller that sees its serial also
		// sees the reply that goes with it.
		mAnsweredSerial = c.pendingSerial;
		mReplyOk = ok;
		mReplyText = std::move(text);
	}
	c.pendingSerial = 0;
	mChanged.notify_all();
}

} // namespace zem
